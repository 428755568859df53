// File-system, operating-system and path groups, which this shell does not
// serve either: the functions send their messages and are refused. Only the
// constants answer in the page.

const BaseDirectory = twoWayEnum({
  Audio: 1,
  Cache: 2,
  Config: 3,
  Data: 4,
  LocalData: 5,
  Desktop: 6,
  Document: 7,
  Download: 8,
  Executable: 9,
  Font: 10,
  Home: 11,
  Picture: 12,
  Public: 13,
  Runtime: 14,
  Template: 15,
  Video: 16,
  Resource: 17,
  App: 18,
  Log: 19,
  Temp: 20,
  AppConfig: 21,
  AppData: 22,
  AppLocalData: 23,
  AppCache: 24,
  AppLog: 25,
});

function fsCall(cmd, fields) {
  return invokeModule('Fs', { cmd, ...fields });
}

// The shell refuses these by module name before it looks at the arguments,
// so they are passed on untouched: no argument can make a call fail in the
// page instead.
function writeFileCall(filePath, contents, options = {}) {
  return fsCall('writeFile', { path: filePath, contents, options });
}

const fsGroup = frozenGroup({
  BaseDirectory,
  Dir: BaseDirectory,
  copyFile: (source, destination, options = {}) =>
    fsCall('copyFile', { source, destination, options }),
  createDir: (dir, options = {}) => fsCall('createDir', { path: dir, options }),
  exists: (filePath, options = {}) => fsCall('exists', { path: filePath, options }),
  readBinaryFile: async (filePath, options = {}) =>
    Uint8Array.from(await fsCall('readFile', { path: filePath, options })),
  readDir: (dir, options = {}) => fsCall('readDir', { path: dir, options }),
  readTextFile: (filePath, options = {}) => fsCall('readTextFile', { path: filePath, options }),
  removeDir: (dir, options = {}) => fsCall('removeDir', { path: dir, options }),
  removeFile: (filePath, options = {}) => fsCall('removeFile', { path: filePath, options }),
  renameFile: (oldPath, newPath, options = {}) =>
    fsCall('renameFile', { oldPath, newPath, options }),
  writeBinaryFile: writeFileCall,
  writeFile: writeFileCall,
  writeTextFile: writeFileCall,
});

const onWindows = navigator.appVersion.includes('Win');

function osCall(cmd) {
  return () => invokeModule('Os', { cmd });
}

const osGroup = frozenGroup({
  EOL: onWindows ? '\r\n' : '\n',
  arch: osCall('arch'),
  locale: osCall('locale'),
  platform: osCall('platform'),
  tempdir: osCall('tempdir'),
  type: osCall('osType'),
  version: osCall('version'),
});

function pathCall(cmd, fields) {
  return invokeModule('Path', { cmd, ...fields });
}

function directoryOf(directory) {
  return () => pathCall('resolvePath', { path: '', directory });
}

const pathGroup = frozenGroup({
  BaseDirectory,
  sep: onWindows ? '\\' : '/',
  delimiter: onWindows ? ';' : ':',
  appCacheDir: directoryOf(BaseDirectory.AppCache),
  appConfigDir: directoryOf(BaseDirectory.AppConfig),
  appDataDir: directoryOf(BaseDirectory.AppData),
  appDir: directoryOf(BaseDirectory.App),
  appLocalDataDir: directoryOf(BaseDirectory.AppLocalData),
  appLogDir: directoryOf(BaseDirectory.AppLog),
  audioDir: directoryOf(BaseDirectory.Audio),
  basename: (filePath, ext) => pathCall('basename', { path: filePath, ext }),
  cacheDir: directoryOf(BaseDirectory.Cache),
  configDir: directoryOf(BaseDirectory.Config),
  dataDir: directoryOf(BaseDirectory.Data),
  desktopDir: directoryOf(BaseDirectory.Desktop),
  dirname: (filePath) => pathCall('dirname', { path: filePath }),
  documentDir: directoryOf(BaseDirectory.Document),
  downloadDir: directoryOf(BaseDirectory.Download),
  executableDir: directoryOf(BaseDirectory.Executable),
  extname: (filePath) => pathCall('extname', { path: filePath }),
  fontDir: directoryOf(BaseDirectory.Font),
  homeDir: directoryOf(BaseDirectory.Home),
  isAbsolute: (filePath) => pathCall('isAbsolute', { path: filePath }),
  join: (...paths) => pathCall('join', { paths }),
  localDataDir: directoryOf(BaseDirectory.LocalData),
  logDir: directoryOf(BaseDirectory.Log),
  normalize: (filePath) => pathCall('normalize', { path: filePath }),
  pictureDir: directoryOf(BaseDirectory.Picture),
  publicDir: directoryOf(BaseDirectory.Public),
  resolve: (...paths) => pathCall('resolve', { paths }),
  resolveResource: (resourcePath) =>
    pathCall('resolvePath', { path: resourcePath, directory: BaseDirectory.Resource }),
  resourceDir: directoryOf(BaseDirectory.Resource),
  runtimeDir: directoryOf(BaseDirectory.Runtime),
  templateDir: directoryOf(BaseDirectory.Template),
  videoDir: directoryOf(BaseDirectory.Video),
});
