'use strict';

// The page API object `__BRIDGE__`. Every file in this directory is pasted,
// in file-name order, into one function of the bootstrap script, so they share
// one scope: helpers are declared once here and used by the later files.
// Names that would shadow page globals (`window`, `event`, `fetch`, `open`,
// `close`, `Response`, ...) are never declared at this level.

// A group of the API object: a frozen object without prototype.
function frozenGroup(members) {
  return Object.freeze(Object.assign(Object.create(null), members));
}

// Numeric enumeration readable both ways (`Audio` -> 1 and 1 -> `Audio`).
function twoWayEnum(names) {
  const enumeration = {};
  for (const [name, value] of Object.entries(names)) {
    enumeration[name] = value;
    enumeration[value] = name;
  }
  return Object.freeze(enumeration);
}

function callbackProperty(id) {
  return `_${id}`;
}

function forgetCallback(id) {
  Reflect.deleteProperty(window, callbackProperty(id));
}

// Registers `callback` under a fresh random number as the window property the
// shell's reply and event scripts call. A `once` callback removes itself
// before it runs, so a reply can never reach it twice.
function registerCallback(callback, once = false) {
  // A number still in use is drawn again (see the bootstrap's transformCallback).
  let id;
  do {
    id = window.crypto.getRandomValues(new Uint32Array(1))[0];
  } while (Object.prototype.hasOwnProperty.call(window, callbackProperty(id)));
  Object.defineProperty(window, callbackProperty(id), {
    value: (result) => {
      if (once) forgetCallback(id);
      return callback === null || callback === undefined ? undefined : callback(result);
    },
    writable: false,
    configurable: true,
  });
  return id;
}

// Sends one command to the shell. Fields of `args` come after `cmd`,
// `callback` and `error`, so an argument of the same name replaces them.
// In a subframe there is no `__BRIDGE_IPC__`: the call fails with the page's
// own TypeError, delivered as the promise's rejection.
function invoke(cmd, args = {}) {
  return new Promise((resolve, reject) => {
    const callback = registerCallback((result) => {
      forgetCallback(error);
      resolve(result);
    }, true);
    const error = registerCallback((reason) => {
      forgetCallback(callback);
      reject(reason);
    }, true);
    try {
      window.__BRIDGE_IPC__({ cmd, callback, error, ...args });
    } catch (failure) {
      forgetCallback(callback);
      forgetCallback(error);
      throw failure;
    }
  });
}

// Calls a command of one of the shell's built-in modules ("Window", "Event", ...).
function invokeModule(moduleName, message) {
  return invoke('bridge', { __bridgeModule: moduleName, message });
}

// Turns an ArrayBuffer, a typed array or any array-like into a plain array of numbers.
function toPlainArray(bytes) {
  return Array.from(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);
}

// For calls that hand the shell a persistent callback: if the call fails, the
// shell never calls it, so it is removed from the page again.
async function invokeModuleWithCallback(callbackId, moduleName, message) {
  try {
    return await invokeModule(moduleName, message);
  } catch (failure) {
    forgetCallback(callbackId);
    throw failure;
  }
}
