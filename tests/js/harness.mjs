// Runs generated scripts in a fresh JavaScript realm whose global object stands in for the page's window.
import { execFileSync } from 'node:child_process';
import vm from 'node:vm';

function tool(variable) {
  const path = process.env[variable];
  if (!path) throw new Error(`${variable} is not set (run through ctest)`);
  return path;
}

export function generatedScript(...args) {
  return execFileSync(tool('QIRANO_PRINT_SCRIPT'), args.map(String), { encoding: 'utf8' });
}

// What the real dispatcher made of each posted text: {event}, {open} or {rejected}.
export function dispatchPosted(texts) {
  const out = execFileSync(tool('QIRANO_DISPATCH_POSTED'), { input: JSON.stringify(texts), encoding: 'utf8' });
  return JSON.parse(out);
}

// A fresh window; `globals` become its global names, as a page's own scripts would define them.
export function fakeWindow(globals = {}) {
  const win = vm.createContext({});
  win.window = win;
  Object.assign(win, globals);
  return win;
}

export function run(win, code) {
  return vm.runInContext(code, win);
}

// Values from the page's realm compared as plain data.
export function plain(value) {
  return value === undefined ? undefined : JSON.parse(JSON.stringify(value));
}
