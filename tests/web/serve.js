// A static server for the page's tests and measurements: the site's files from one folder, on an
// ephemeral port of 127.0.0.1, with the types a browser insists on (scripts, style, wasm).
'use strict';
const fs = require('fs');
const http = require('http');
const path = require('path');

const kTypes = {'.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css',
                '.wasm': 'application/wasm', '.json': 'application/json'};

// Resolves to the listening server; its address is `http://127.0.0.1:${server.address().port}/`.
function Serve(folder) {
  const server = http.createServer((request, response) => {
    const name = path.basename(new URL(request.url, 'http://x/').pathname) || 'index.html';
    fs.readFile(path.join(folder, name), (error, body) => {
      if (error) {
        response.writeHead(404);
        response.end();
        return;
      }
      response.writeHead(200, {'Content-Type': kTypes[path.extname(name)] || 'application/octet-stream'});
      response.end(body);
    });
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

module.exports = {Serve};
