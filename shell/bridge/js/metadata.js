// What this window knows of itself and of the other windows. The object stays
// mutable: the shell rewrites `__windows` when windows come and go.
(function () {
  'use strict';

  Object.defineProperty(window, '__BRIDGE_METADATA__', {
    value: {
      __windows: __TEMPLATE_WINDOW_LABELS__.map(function (label) {
        return { label: label };
      }),
      __currentWindow: { label: __TEMPLATE_CURRENT_LABEL__ },
    },
  });
})();
