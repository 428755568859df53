// The http group: requests made by the shell, free of the page's
// cross-origin rules.

const ResponseType = Object.freeze({ JSON: 1, Text: 2, Binary: 3 });

class Body {
  constructor(type, payload) {
    this.type = type;
    this.payload = payload;
  }

  // A FormData or a plain object; it is turned into form parts when sent.
  static form(data) {
    return new Body('Form', data);
  }

  static json(data) {
    return new Body('Json', data);
  }

  static text(value) {
    return new Body('Text', value);
  }

  static bytes(bytes) {
    return new Body('Bytes', toPlainArray(bytes));
  }
}

class HttpResponse {
  constructor(record) {
    this.url = record.url;
    this.status = record.status;
    this.headers = record.headers;
    this.rawHeaders = record.rawHeaders;
    this.data = record.data;
    this.ok = this.status >= 200 && this.status < 300;
  }
}

async function formPart(value) {
  if (typeof value === 'string') return value;
  if (value instanceof Uint8Array || Array.isArray(value)) return Array.from(value);
  if (typeof Blob !== 'undefined' && value instanceof Blob) {
    return {
      file: toPlainArray(await value.arrayBuffer()),
      mime: value.type,
      fileName: value.name,
    };
  }
  if (value !== null && typeof value === 'object') {
    return {
      file: typeof value.file === 'string' ? value.file : toPlainArray(value.file),
      mime: value.mime,
      fileName: value.fileName,
    };
  }
  return value;
}

// The shell takes a form as an object of field name to part. Of several
// FormData entries with one name, the last one wins.
async function formParts(data) {
  const entries =
    typeof FormData !== 'undefined' && data instanceof FormData
      ? Array.from(data.entries())
      : Object.entries(data);
  const parts = {};
  for (const [name, value] of entries) {
    if (value === null || value === undefined) continue;
    parts[String(name)] = await formPart(value);
  }
  return parts;
}

function jsonParseFailure(text, parseError) {
  return new Error(
    `Failed to parse response \`${text}\` as JSON: ${parseError};\n` +
      ' '.repeat(14) +
      'try setting the `responseType` option to `ResponseType.Text` or ' +
      '`ResponseType.Binary` if the API does not return a JSON response.'
  );
}

class Client {
  constructor(id) {
    this.id = id;
  }

  async drop() {
    return invokeModule('Http', { cmd: 'dropClient', client: this.id });
  }

  // JSON responses are asked for as text and parsed here, so that a body
  // that is not JSON still reaches the page when the status is an error.
  // The caller's options object is left as it was, so it can be reused.
  async request(options) {
    const requestOptions = { ...options };
    const parseJson =
      requestOptions.responseType === undefined || requestOptions.responseType === ResponseType.JSON;
    if (parseJson) requestOptions.responseType = ResponseType.Text;
    const body = requestOptions.body;
    if (body && body.type === 'Form') {
      requestOptions.body = new Body('Form', await formParts(body.payload));
    }

    const response = new HttpResponse(
      await invokeModule('Http', { cmd: 'httpRequest', client: this.id, options: requestOptions })
    );
    if (parseJson) {
      try {
        response.data = JSON.parse(response.data);
      } catch (parseError) {
        if (response.ok && response.data === '') {
          response.data = {};
        } else if (response.ok) {
          throw jsonParseFailure(response.data, parseError);
        }
      }
    }
    return response;
  }

  async get(url, options) {
    return this.request({ method: 'GET', url, ...options });
  }

  async post(url, body, options) {
    return this.request({ method: 'POST', url, body, ...options });
  }

  async put(url, body, options) {
    return this.request({ method: 'PUT', url, body, ...options });
  }

  async patch(url, options) {
    return this.request({ method: 'PATCH', url, ...options });
  }

  async delete(url, options) {
    return this.request({ method: 'DELETE', url, ...options });
  }
}

async function getClient(options) {
  const message = { cmd: 'createClient' };
  if (options !== undefined) message.options = options;
  return new Client(await invokeModule('Http', message));
}

// One client per page for `fetch`, made on first use and never dropped.
// Concurrent first calls share it; a failed creation is tried again next time.
let defaultHttpClient = null;

async function fetchWithDefaultClient(url, options) {
  if (defaultHttpClient === null) {
    defaultHttpClient = getClient().catch((failure) => {
      defaultHttpClient = null;
      throw failure;
    });
  }
  const client = await defaultHttpClient;
  return client.request({ url, ...options, method: (options && options.method) || 'GET' });
}

const httpGroup = frozenGroup({
  Body,
  Client,
  Response: HttpResponse,
  ResponseType,
  fetch: fetchWithDefaultClient,
  getClient,
});
