// Value classes of the window group. Sizes and positions go to the shell as
// `{type, data}`; the getters answer physical values.

class LogicalSize {
  constructor(width, height) {
    this.type = 'Logical';
    this.width = width;
    this.height = height;
  }
}

class PhysicalSize {
  constructor(width, height) {
    this.type = 'Physical';
    this.width = width;
    this.height = height;
  }

  toLogical(scaleFactor) {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }
}

class LogicalPosition {
  constructor(x, y) {
    this.type = 'Logical';
    this.x = x;
    this.y = y;
  }
}

class PhysicalPosition {
  constructor(x, y) {
    this.type = 'Physical';
    this.x = x;
    this.y = y;
  }

  toLogical(scaleFactor) {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }
}

const UserAttentionType = Object.freeze({ Critical: 1, Informational: 2 });

function isSizeOrPosition(value) {
  return Boolean(value) && (value.type === 'Logical' || value.type === 'Physical');
}

function sizePayload(size) {
  if (!isSizeOrPosition(size)) {
    throw new Error('the `size` argument must be either a LogicalSize or a PhysicalSize instance');
  }
  return { type: size.type, data: { width: size.width, height: size.height } };
}

function positionPayload(position) {
  if (!isSizeOrPosition(position)) {
    throw new Error(
      'the `position` argument must be either a LogicalPosition or a PhysicalPosition instance'
    );
  }
  return { type: position.type, data: { x: position.x, y: position.y } };
}

function physicalSizeFrom(size) {
  return new PhysicalSize(size.width, size.height);
}

function physicalPositionFrom(position) {
  return new PhysicalPosition(position.x, position.y);
}

function monitorFrom(record) {
  if (record === null) return null;
  return {
    name: record.name,
    scaleFactor: record.scaleFactor,
    position: physicalPositionFrom(record.position),
    size: physicalSizeFrom(record.size),
  };
}

// Only the close request's handler sees this object; whether it was prevented
// is kept outside it so the event carries just its three fields.
const preventedCloseRequests = new WeakSet();

class CloseRequestedEvent {
  constructor(eventData) {
    this.event = eventData.event;
    this.windowLabel = eventData.windowLabel;
    this.id = eventData.id;
  }

  preventDefault() {
    preventedCloseRequests.add(this);
  }

  isPreventDefault() {
    return preventedCloseRequests.has(this);
  }
}
