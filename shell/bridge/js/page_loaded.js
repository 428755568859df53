// Tells the shell a document has started; the shell never answers it.
(function () {
  'use strict';

  if (window.__BRIDGE_INVOKE__) {
    window.__BRIDGE_INVOKE__('__initialized', { url: window.location.href });
  }
})();
