// The page's line to hostemu serve: requests carry the token of the address
// the person opened; the event stream brings every change the host makes.

const token = new URLSearchParams(location.search).get('token') || '';

export function withToken(path) {
  if (!token) return path;
  return path + (path.includes('?') ? '&' : '?') + 'token=' + encodeURIComponent(token);
}

async function request(path, options = {}) {
  const headers = Object.assign({}, options.headers);
  if (token) headers['X-Hostemu-Token'] = token;
  const response = await fetch(path, Object.assign({}, options, { headers, cache: 'no-store' }));
  if (!response.ok && response.headers.get('Content-Type')?.startsWith('text/plain')) {
    throw new Error((await response.text()).trim());
  }
  if (!response.ok) throw new Error(`${path}: the server answered ${response.status}`);
  return response;
}

// One action as `hostemu run` knows it: {kind: "set", id, value}, press,
// invoke, close, select {objects}, undo, redo. Answers {ok, message}.
export async function act(action) {
  const response = await request('/api/action', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(action),
  });
  return response.json();
}

export async function fetchScene() {
  const response = await request('/api/scene');
  return response.json();
}

// Opens the scene among files (a .gltf with the buffers and images it
// names, or one scene file), sent together; answers {ok, message}.
export async function uploadScene(files) {
  const form = new FormData();
  for (const file of files) form.append('file', file, file.name);
  const response = await request('/api/scene', { method: 'POST', body: form });
  return response.json();
}

// Writes the scene as it is now; answers {ok, message, id, files}: the
// scene's file first, then any it keeps beside it (a .gltf's buffers).
export async function prepareDownload() {
  const response = await request('/api/download', { method: 'POST' });
  return response.json();
}

export function downloadAddress(id, name) {
  return withToken(`/api/download/${id}/${encodeURIComponent(name)}`);
}

export function openedAddress(index, name) {
  return withToken(`/api/opened/${index}/${encodeURIComponent(name || 'file')}`);
}

// handlers: {state(json), update(json), lost()}.
export function listen(handlers) {
  const source = new EventSource(withToken('/api/events'));
  source.addEventListener('state', (event) => handlers.state(JSON.parse(event.data)));
  source.addEventListener('update', (event) => handlers.update(JSON.parse(event.data)));
  source.addEventListener('error', () => handlers.lost(source.readyState === EventSource.CLOSED));
  return source;
}
