// The shell delivers every event through this function. Listeners are called
// newest first; they all share one event object, whose `id` names the
// listener being called.
(function () {
  'use strict';

  const dispatchName = __TEMPLATE_EVENT_DISPATCH_NAME__;
  const registryName = __TEMPLATE_LISTENER_REGISTRY_NAME__;

  Object.defineProperty(window, dispatchName, {
    value: function (eventData) {
      const registry = window[registryName];
      const listeners = (registry && registry[eventData.event]) || [];
      for (let i = listeners.length - 1; i >= 0; i--) {
        const listener = listeners[i];
        if (listener === undefined) continue;  // removed by an earlier handler
        if (
          listener.windowLabel === null ||
          eventData.windowLabel === null ||
          listener.windowLabel === eventData.windowLabel
        ) {
          eventData.id = listener.id;
          listener.handler(eventData);
        }
      }
    },
  });
})();
