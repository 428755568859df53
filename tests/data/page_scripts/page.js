// A minimal stand-in for a browser document, enough to run the page scripts
// in Node: a window that is its own global, a host channel that records what
// is posted, a document that records listeners, and a predictable crypto.
'use strict';

const vm = require('vm');

function makeTarget() {
  const listeners = [];
  return {
    listeners,
    addEventListener(type, listener, capture) {
      listeners.push({ type, listener, capture: !!capture });
    },
    fire(type, event) {
      for (const entry of listeners) if (entry.type === type) entry.listener(event);
    },
  };
}

// options: { subframe: bool, readyState: string, href: string, baseTarget: string }
function makePage(options = {}) {
  const posted = [];
  const warnings = [];
  const errors = [];
  const body = makeTarget();
  const documentTarget = makeTarget();
  const windowTarget = makeTarget();
  let nextRandom = 1000;

  const context = vm.createContext({});
  const page = {
    posted,
    warnings,
    errors,
    body,
    documentTarget,
    windowTarget,
    // Runs a script as a classic script of this page; returns its value.
    run(source) {
      return new vm.Script(source, { filename: 'page-script.js' }).runInContext(context);
    },
    // Messages posted over the host channel, parsed.
    messages() {
      return posted.map((text) => JSON.parse(text));
    },
    window: null,
  };

  page.run('globalThis.window = globalThis;');
  const window = page.run('window');
  page.window = window;
  const location = { href: options.href || 'https://tivalona.localhost/loader.html' };
  window.location = location;
  window.parent = options.subframe ? { location: {} } : window;
  window.ipc = Object.freeze({ postMessage: (text) => posted.push(text) });
  window.crypto = {
    getRandomValues(array) {
      array[0] = nextRandom++;
      return array;
    },
  };
  window.console = {
    warn: (...args) => warnings.push(args),
    error: (...args) => errors.push(args),
    log: console.log,
  };
  window.navigator = {
    appVersion: '5.0 (Windows NT 10.0; Win64; x64)',
    userAgent: 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)',
  };
  window.setTimeout = setTimeout;
  window.addEventListener = windowTarget.addEventListener;
  window.document = {
    readyState: options.readyState || 'loading',
    body,
    addEventListener: documentTarget.addEventListener,
    querySelector(selector) {
      if (selector === 'head base' && options.baseTarget !== undefined) {
        return { target: options.baseTarget };
      }
      return null;
    },
  };
  return page;
}

// A fake element chain for click tests: element(tag, props, parent).
function element(tag, props, parent) {
  return Object.assign(
    {
      matches: (selector) => selector === tag,
      parentElement: parent || null,
      hasAttribute: (name) => !!(props && props.attributes && name in props.attributes),
    },
    props
  );
}

// A page that has run `scripts` in order, as a document does at its start.
function loadPage(scripts, options) {
  const page = makePage(options);
  for (const source of scripts) page.run(source);
  return page;
}

// A copy of a page value made of this realm's objects, for deepStrictEqual.
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

// Lets pending promise reactions run.
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

module.exports = { makePage, loadPage, element, plain, settle };
