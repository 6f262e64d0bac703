// Where the tests find what `make` built: LUMITRAX_WEB, the page's folder
// (default build/web); LUMITRAX_BUILD, the native build (default build).
import { resolve } from 'node:path';

const repository = new URL('../../', import.meta.url).pathname;

export const pageFolder = resolve(repository, process.env.LUMITRAX_WEB ?? 'build/web');
export const nativeBuild = resolve(repository, process.env.LUMITRAX_BUILD ?? 'build');
export const objectsFolder = resolve(repository, 'objects');
