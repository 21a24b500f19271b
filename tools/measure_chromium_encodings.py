#!/usr/bin/python3
"""Loads each case of the html5lib encoding tests (and any other pages named)
in headless Chromium, over http from 127.0.0.1 with no charset in the
Content-Type and as file://, and prints document.characterSet for each, the
answers tests/page/data/chromium-encodings.tsv records.

    tools/measure_chromium_encodings.py tests/page/data/html5lib-encoding/*.dat [page.html ...]

Chromium is driven over --remote-debugging-pipe; alert() and its kind are
silenced so that a case's scripts cannot stop the run."""
import json, os, subprocess, sys, tempfile, threading, time, http.server, socketserver, functools

def parse_dat(path):
    cases = []
    lines = open(path, 'rb').read().split(b'\n')
    i = 0
    while i < len(lines):
        if lines[i] == b'#data':
            j = i + 1
            data = []
            while lines[j] != b'#encoding':
                data.append(lines[j]); j += 1
            enc = lines[j + 1].decode().strip()
            cases.append((b'\n'.join(data), enc))
            i = j + 2
        else:
            i += 1
    return cases

root = tempfile.mkdtemp()
entries = []
for f in sys.argv[1:]:
    if f.endswith('.dat'):
        for n, (data, enc) in enumerate(parse_dat(f)):
            name = '%s-%d.html' % (os.path.basename(f)[:-4], n)
            open(os.path.join(root, name), 'wb').write(data)
            entries.append((name, enc))
    else:  # a raw extra file
        name = os.path.basename(f)
        open(os.path.join(root, name), 'wb').write(open(f, 'rb').read())
        entries.append((name, '?'))

class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a): pass
    def guess_type(self, path): return 'text/html'   # no charset parameter
httpd = socketserver.TCPServer(('127.0.0.1', 0), functools.partial(Quiet, directory=root))
port = httpd.server_address[1]
threading.Thread(target=httpd.serve_forever, daemon=True).start()

r3, w3 = os.pipe()  # chromium reads fd 3
r4, w4 = os.pipe()  # chromium writes fd 4
profile = tempfile.mkdtemp()
def preexec():
    a = os.dup(r3); b = os.dup(w4)
    os.dup2(a, 3); os.dup2(b, 4)
proc = subprocess.Popen(['chromium', '--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking',
                         '--disable-component-update', '--disable-sync', '--no-first-run', '--user-data-dir=' + profile,
                         '--remote-debugging-pipe', 'about:blank'],
                        pass_fds=(3, 4), preexec_fn=preexec, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
os.close(r3); os.close(w4)
out = os.fdopen(w3, 'wb', buffering=0); inp = os.fdopen(r4, 'rb', buffering=0)
buf = b''; mid = 0; events = []
def recv():
    global buf
    while b'\0' not in buf:
        chunk = inp.read(65536)
        if not chunk: raise SystemExit('chromium closed the pipe')
        buf += chunk
    msg, buf = buf.split(b'\0', 1)
    return json.loads(msg)
def call(method, params=None, session=None):
    global mid
    mid += 1
    m = {'id': mid, 'method': method, 'params': params or {}}
    if session: m['sessionId'] = session
    out.write(json.dumps(m).encode() + b'\0')
    while True:
        r = recv()
        if r.get('id') == mid:
            return r
        events.append(r)
def wait_event(name, session, timeout=15):
    end = time.time() + timeout
    while time.time() < end:
        for k, e in enumerate(events):
            if e.get('method') == name and e.get('sessionId') == session:
                del events[k]; return e
        import select
        if select.select([inp], [], [], 1)[0] or b'\0' in buf:
            events.append(recv())
    return None

t = call('Target.createTarget', {'url': 'about:blank'})['result']['targetId']
s = call('Target.attachToTarget', {'targetId': t, 'flatten': True})['result']['sessionId']
call('Page.enable', session=s)
call('Page.addScriptToEvaluateOnNewDocument', {'source': 'window.alert = () => {}; window.confirm = () => true; window.prompt = () => null;'}, session=s)
results = {}
for name, enc in entries:
    row = {'expected': enc}
    for kind, url in (('http', 'http://127.0.0.1:%d/%s' % (port, name)), ('file', 'file://' + os.path.join(root, name))):
        events.clear()
        call('Page.navigate', {'url': url}, session=s)
        wait_event('Page.loadEventFired', s)
        r = call('Runtime.evaluate', {'expression': 'document.characterSet'}, session=s)
        row[kind] = r['result']['result'].get('value')
    results[name] = row
    print(name, row, flush=True)
proc.terminate()
