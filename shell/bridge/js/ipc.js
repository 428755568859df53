// Stamps the per-run invoke key into every message. The key lives only in this
// closure, so page code can send messages but never read the key from a global.
(function () {
  'use strict';

  const osName = __TEMPLATE_OS_NAME__;
  const invokeKey = __TEMPLATE_INVOKE_KEY__;

  // Subframes get no bridge: a framed third-party document must not be able to
  // talk to the shell in the name of the window's page.
  if (osName === 'windows' && window.location !== window.parent.location) return;

  Object.defineProperty(window, '__BRIDGE_IPC__', {
    value: Object.freeze(function (message) {
      message.__BRIDGE_INVOKE_KEY__ = invokeKey;
      window.__BRIDGE_POST_MESSAGE__(message);
    }),
  });
})();
