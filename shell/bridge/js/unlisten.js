(function () {
  'use strict';

  const registry = window[__TEMPLATE_LISTENER_REGISTRY_NAME__];
  const listeners = registry && registry[__TEMPLATE_EVENT_NAME__];
  if (!listeners) return;
  const id = __TEMPLATE_LISTENER_ID__;
  const index = listeners.findIndex(function (listener) {
    return listener.id === id;
  });
  if (index !== -1) listeners.splice(index, 1);
})();
