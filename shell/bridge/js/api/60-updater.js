// The updater group works only through events. No part of this shell sends
// them, so in practice its promises stay pending.

// Listens as `listeners` say, then emits `trigger`. The first outcome a
// listener reports settles the promise and removes every listener.
function runUpdaterStep(trigger, listeners) {
  return new Promise((resolve, reject) => {
    let settled = false;
    let unlistenAll = null;
    const settle = (settleFn, value) => {
      if (settled) return;
      settled = true;
      if (unlistenAll !== null) unlistenAll().catch(() => {});
      settleFn(value);
    };
    const outcome = {
      resolve: (value) => settle(resolve, value),
      reject: (reason) => settle(reject, reason),
    };
    listenToEach(
      (eventName, handler) => listenToEvent(eventName, null, handler),
      listeners.map(([eventName, onPayload]) => [
        eventName,
        (eventData) => onPayload(eventData.payload, outcome),
      ])
    )
      .then((unlisten) => {
        unlistenAll = unlisten;
        // An event may have settled the promise before the listen answers came.
        if (settled) return unlisten();
        return emitEvent(trigger, undefined, undefined);
      })
      .catch(outcome.reject);
  });
}

function failedUpdate(payload) {
  return payload !== null && typeof payload === 'object' && payload.error;
}

const updaterGroup = frozenGroup({
  checkUpdate: () =>
    runUpdaterStep(BridgeEvent.CHECK_UPDATE, [
      [
        BridgeEvent.UPDATE_AVAILABLE,
        (payload, outcome) => outcome.resolve({ manifest: payload, shouldUpdate: true }),
      ],
      [
        BridgeEvent.STATUS_UPDATE,
        (payload, outcome) => {
          if (failedUpdate(payload)) outcome.reject(payload.error);
          else if (payload && payload.status === 'UPTODATE') outcome.resolve({ shouldUpdate: false });
        },
      ],
    ]),
  installUpdate: () =>
    runUpdaterStep(BridgeEvent.INSTALL_UPDATE, [
      [
        BridgeEvent.STATUS_UPDATE,
        (payload, outcome) => {
          if (failedUpdate(payload)) outcome.reject(payload.error);
          else if (payload && payload.status === 'DONE') outcome.resolve(undefined);
        },
      ],
    ]),
  onUpdaterEvent: (handler) =>
    listenToEvent(BridgeEvent.STATUS_UPDATE, null, (eventData) => handler(eventData.payload)),
});
