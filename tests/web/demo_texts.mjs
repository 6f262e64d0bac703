// The demo's texts, read from the one header that the native demo and the
// page are built with, so that the tests say what the demo says.
import { readFileSync } from 'node:fs';
import { resolve } from 'node:path';

const repository = new URL('../../', import.meta.url).pathname;
const header = readFileSync(resolve(repository, 'src/dialogue/demo_texts.h'), 'utf8');

// The C++ string literals of `code`, each unescaped.
function literals(code) {
  return [...code.matchAll(/"((?:[^"\\]|\\.)*)"/g)].map(([, body]) =>
    JSON.parse(`"${body.replaceAll("\\'", "'")}"`));
}

// Every `kName = "..." "...";` of the header, its adjacent literals joined.
export const texts = Object.fromEntries(
  [...header.matchAll(/std::string_view (k\w+) =([^;]*);/g)].map(([, name, code]) =>
    [name, literals(code).join('')]));

export const closingLines = literals(header.match(/kClosingLines = \{([^}]*)\}/)[1]);
