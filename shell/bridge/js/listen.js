// Records one listener of this page. The registry and its per-event arrays are
// read-only properties, so page code can add to them only through the shell.
(function () {
  'use strict';

  const registryName = __TEMPLATE_LISTENER_REGISTRY_NAME__;
  const eventName = __TEMPLATE_EVENT_NAME__;

  if (window[registryName] === undefined) {
    Object.defineProperty(window, registryName, { value: Object.create(null) });
  }
  const registry = window[registryName];
  if (registry[eventName] === undefined) {
    Object.defineProperty(registry, eventName, { value: [] });
  }
  registry[eventName].push({
    id: __TEMPLATE_LISTENER_ID__,
    windowLabel: __TEMPLATE_WINDOW_LABEL__,
    handler: window[__TEMPLATE_HANDLER_PROPERTY__],
  });
})();
