// The browser's modal dialogs go through the shell's dialog module.
(function () {
  'use strict';

  // Absent in subframes, which get no bridge.
  if (typeof window.__BRIDGE_INVOKE__ !== 'function') return;

  function send(cmd, message) {
    return window.__BRIDGE_INVOKE__('bridge', {
      __bridgeModule: 'Dialog',
      message: { cmd: cmd, message: String(message) },
    });
  }

  window.alert = function alert(message) {
    send('messageDialog', message);
  };

  window.confirm = function confirm(message) {
    return send('confirmDialog', message);
  };
})();
