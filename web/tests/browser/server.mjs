// Serves the built page on 127.0.0.1 with the security policy the desktop window sends.
import { createServer } from 'node:http';
import { readFile } from 'node:fs/promises';
import { extname, join, normalize } from 'node:path';
import { fileURLToPath } from 'node:url';

export const CSP =
  "default-src 'self'; script-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'none'";

const TYPES = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript; charset=utf-8',
  '.css': 'text/css; charset=utf-8',
  '.svg': 'image/svg+xml',
};

/**
 * Starts the server on an OS-chosen port; resolves with its origin and a close function.
 * `extraFiles` maps a path to a body served beside the built page (the bench's reference pages);
 * `dist` names the build to serve, below web/.
 */
export async function startServer(extraFiles = {}, { dist = 'dist' } = {}) {
  const root = fileURLToPath(new URL(`../../${dist}/`, import.meta.url));
  // Files are kept in memory after the first read, as the window serves them from memory.
  const files = new Map(Object.entries(extraFiles));
  const load = async (file) => {
    if (!files.has(file)) files.set(file, await readFile(join(root, file)));
    return files.get(file);
  };
  const server = createServer(async (request, response) => {
    const path = normalize(decodeURIComponent(new URL(request.url, 'http://x').pathname));
    // Like the window shell, a path that is not a file of the page gets the page itself.
    const file = path === '/' || !extname(path) || path.includes('..') ? '/index.html' : path;
    let body;
    try {
      body = await load(file);
    } catch {
      body = null;
    }
    response.setHeader('Content-Security-Policy', CSP);
    response.setHeader('Cache-Control', 'no-store');
    if (body === null) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[extname(file)] ?? 'application/octet-stream' }).end(body);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  return { origin: `http://127.0.0.1:${port}`, close: () => new Promise((resolve) => server.close(resolve)) };
}
