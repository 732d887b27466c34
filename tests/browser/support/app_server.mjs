// A small stand-in for the program's web service, for the browser checks: serves a built front-end
// the way the program does (a file of the build, else index.html; no caching headers) and answers
// /ws with recorded frames: the greeting every new client gets, then events.
import { readFile, stat } from 'node:fs/promises';
import { createServer } from 'node:http';
import { extname, join, normalize, sep } from 'node:path';
import { WebSocketServer } from 'ws';

const CONTENT_TYPES = {
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.html': 'text/html',
  '.png': 'image/png',
  '.woff2': 'font/woff2',
  '.webmanifest': 'application/manifest+json',
};

async function fileIn(distDir, urlPath) {
  const relative = urlPath.replace(/^\/+/, '') || 'index.html';
  const full = normalize(join(distDir, relative));
  if (!full.startsWith(distDir + sep)) return null;
  try {
    return (await stat(full)).isFile() ? full : null;
  } catch {
    return null;
  }
}

/**
 * Starts the server on 127.0.0.1 (a port of the system's choosing; `port` to choose one).
 * `greeting`: frame texts sent to every new client; `events`: frame texts sent after it.
 * `program`: instead of recorded frames, a stand-in of the program's state that greets each
 * client (`connect(client)`) and handles its commands (`command(client, text)`).
 */
export async function startAppServer({ distDir, greeting = [], events = [], program = null, port = 0 }) {
  const upgrades = [];
  const clientFrames = [];
  let accepting = true;

  const http = createServer(async (req, res) => {
    if (req.method !== 'GET' && req.method !== 'HEAD') {
      res.writeHead(405, { Allow: 'GET,HEAD' }).end();
      return;
    }
    const path = new URL(req.url, 'http://x').pathname;
    const file = (await fileIn(distDir, path)) ?? join(distDir, 'index.html');
    const body = await readFile(file);
    res.writeHead(200, { 'Content-Type': CONTENT_TYPES[extname(file)] ?? 'application/octet-stream' });
    res.end(req.method === 'HEAD' ? undefined : body);
  });

  const ws = new WebSocketServer({ noServer: true });
  http.on('upgrade', (req, socket, head) => {
    upgrades.push({ at: Date.now(), path: req.url, accepted: accepting });
    if (!accepting || new URL(req.url, 'http://x').pathname !== '/ws') {
      socket.destroy();
      return;
    }
    ws.handleUpgrade(req, socket, head, (client) => {
      client.on('message', (data) => {
        clientFrames.push(String(data));
        program?.command(client, String(data));
      });
      if (program) program.connect(client);
      else for (const frame of [...greeting, ...events]) client.send(frame);
    });
  });

  await new Promise((resolve) => http.listen(port, '127.0.0.1', resolve));
  const baseUrl = `http://127.0.0.1:${http.address().port}`;

  return {
    baseUrl,
    /** Every WebSocket upgrade request: when it came and whether it was let through. */
    upgrades,
    /** Frames that clients sent. */
    clientFrames,
    /** Drops every connected client and refuses new ones until `accept` is called. */
    goAway() {
      accepting = false;
      for (const client of ws.clients) client.terminate();
    },
    accept() {
      accepting = true;
    },
    async stop() {
      accepting = false;
      for (const client of ws.clients) client.terminate();
      http.closeAllConnections();
      await new Promise((resolve) => http.close(resolve));
    },
  };
}
