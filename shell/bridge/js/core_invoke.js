// Callbacks and the invoke function: every call to the shell registers two
// one-shot window functions, `_<number>`, which the shell's reply calls.
(function () {
  'use strict';

  const osName = __TEMPLATE_OS_NAME__;
  const protocolScheme = __TEMPLATE_PROTOCOL_SCHEME__;

  // Subframes get no bridge (see the IPC section).
  if (osName === 'windows' && window.location !== window.parent.location) return;

  if (!('__BRIDGE__' in window)) {
    Object.defineProperty(window, '__BRIDGE__', { value: {} });
  }

  window.__BRIDGE__.convertFileSrc = function convertFileSrc(filePath, protocol) {
    if (protocol === undefined) protocol = 'asset';
    return protocolScheme + '://' + protocol + '.localhost/' + encodeURIComponent(filePath);
  };

  function transformCallback(callback, once) {
    // A number still in use is drawn again: with thousands of calls pending,
    // two draws meeting would hand one call's answer to the other.
    let id;
    do {
      id = window.crypto.getRandomValues(new Uint32Array(1))[0];
    } while (Object.prototype.hasOwnProperty.call(window, '_' + id));
    const property = '_' + id;
    Object.defineProperty(window, property, {
      value: function (result) {
        if (once) Reflect.deleteProperty(window, property);
        return callback && callback(result);
      },
      writable: false,
      configurable: true,
    });
    return id;
  }
  window.__BRIDGE__.transformCallback = transformCallback;

  // Only used if a page's scripts ever run before the IPC section; the poll
  // flushes the queue in order once `__BRIDGE_IPC__` appears.
  const pending = [];
  let polling = false;
  function flushWhenReady() {
    if (!('__BRIDGE_IPC__' in window)) {
      setTimeout(flushWhenReady, 50);
      return;
    }
    const sends = pending.splice(0, pending.length);
    for (const send of sends) send();
  }

  window.__BRIDGE_INVOKE__ = function invoke(cmd, args) {
    if (args === undefined) args = {};
    return new Promise(function (resolve, reject) {
      const callback = transformCallback(function (result) {
        resolve(result);
        Reflect.deleteProperty(window, '_' + error);
      }, true);
      const error = transformCallback(function (value) {
        reject(value);
        Reflect.deleteProperty(window, '_' + callback);
      }, true);

      if (typeof cmd === 'string') {
        args.cmd = cmd;
      } else if (cmd !== null && typeof cmd === 'object') {
        args = cmd;
      } else {
        reject(new Error('Invalid argument type.'));
        return;
      }

      const message = Object.assign({}, args, { callback: callback, error: error });
      if (window.__BRIDGE_IPC__) {
        window.__BRIDGE_IPC__(message);
        return;
      }
      pending.push(function () {
        window.__BRIDGE_IPC__(message);
      });
      if (!polling) {
        polling = true;
        flushWhenReady();
      }
    });
  };
})();
