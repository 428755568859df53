// The event group, and the listen, once and emit that the window handles
// share with it. The shell's listen script picks each handler up by the
// callback number registered here; the bootstrap's dispatch function calls it.

const BridgeEvent = Object.freeze({
  WINDOW_RESIZED: 'bridge://resize',
  WINDOW_MOVED: 'bridge://move',
  WINDOW_CLOSE_REQUESTED: 'bridge://close-requested',
  WINDOW_CREATED: 'bridge://window-created',
  WINDOW_DESTROYED: 'bridge://destroyed',
  WINDOW_FOCUS: 'bridge://focus',
  WINDOW_BLUR: 'bridge://blur',
  WINDOW_SCALE_FACTOR_CHANGED: 'bridge://scale-change',
  WINDOW_THEME_CHANGED: 'bridge://theme-changed',
  WINDOW_FILE_DROP: 'bridge://file-drop',
  WINDOW_FILE_DROP_HOVER: 'bridge://file-drop-hover',
  WINDOW_FILE_DROP_CANCELLED: 'bridge://file-drop-cancelled',
  MENU: 'bridge://menu',
  CHECK_UPDATE: 'bridge://update',
  UPDATE_AVAILABLE: 'bridge://update-available',
  INSTALL_UPDATE: 'bridge://update-install',
  STATUS_UPDATE: 'bridge://update-status',
  DOWNLOAD_PROGRESS: 'bridge://update-download-progress',
});

function unlistenEvent(eventName, eventId) {
  return invokeModule('Event', { cmd: 'unlisten', event: eventName, eventId });
}

// Subscribes the registered callback `handlerId` to `eventName` from the
// window labelled `windowLabel`, or from every window when it is null.
// Resolves to an async function that removes the listener from the page and
// from the shell's table.
async function subscribe(eventName, windowLabel, handlerId) {
  const eventId = await invokeModuleWithCallback(handlerId, 'Event', {
    cmd: 'listen',
    event: eventName,
    windowLabel,
    handler: handlerId,
  });
  return async () => {
    await unlistenEvent(eventName, eventId);
    forgetCallback(handlerId);
  };
}

function listenToEvent(eventName, windowLabel, handler) {
  return subscribe(eventName, windowLabel, registerCallback(handler));
}

// The handler runs for the first event only: deliveries that overtake the
// unlisten are ignored, and a handler that throws is removed all the same.
function listenToEventOnce(eventName, windowLabel, handler) {
  let called = false;
  const handlerId = registerCallback((eventData) => {
    if (called) return undefined;
    called = true;
    try {
      return handler(eventData);
    } finally {
      unlistenEvent(eventName, eventData.id).then(() => forgetCallback(handlerId), () => {});
    }
  });
  return subscribe(eventName, windowLabel, handlerId);
}

// Registers several listeners through `listen`; resolves to one function
// removing them all. If one registration fails, those already made are undone.
async function listenToEach(listen, listeners) {
  const unlistenFns = [];
  try {
    for (const [eventName, handler] of listeners) {
      unlistenFns.push(await listen(eventName, handler));
    }
  } catch (failure) {
    for (const unlisten of unlistenFns) unlisten().catch(() => {});
    throw failure;
  }
  return async () => {
    await Promise.all(unlistenFns.map((unlisten) => unlisten()));
  };
}

async function emitEvent(eventName, windowLabel, payload) {
  await invokeModule('Event', { cmd: 'emit', event: eventName, windowLabel, payload });
}

const eventGroup = frozenGroup({
  BridgeEvent,
  emit: (eventName, payload) => emitEvent(eventName, undefined, payload),
  listen: (eventName, handler) => listenToEvent(eventName, null, handler),
  once: (eventName, handler) => listenToEventOnce(eventName, null, handler),
});
