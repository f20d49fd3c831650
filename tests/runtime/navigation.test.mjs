import test from 'node:test';
import assert from 'node:assert/strict';
import { makePage, START_MS } from './harness.mjs';

function navigationMessages(page) {
  return page.take().filter((m) => m.type.startsWith('navigation'))
    .map((m) => [m.type, m.navigationID, m.pageURL, m.clientTimestampMs - START_MS]);
}

function addChild(page) {
  const element = page.document.createElement('div');
  element.setAttribute('data-oid', 'n');
  page.document.body.appendChild(element);
}

test('a pushState navigation reports the new address, then rendered after a quiet time', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.api.startObservedNavigation('nav-1');
  await page.tick(20);
  page.window.history.pushState({}, '', '/products?page=2');
  await page.tick(200);
  assert.deepEqual(navigationMessages(page), [
    ['navigationLocationChanged', 'nav-1', 'http://localhost:3000/products?page=2', 50],
    ['navigationRendered', 'nav-1', 'http://localhost:3000/products?page=2', 210]
  ]);
  // The observation is over: no timers left, nothing more is posted.
  assert.equal(page.clock.pending, 0);
  await page.tick(5000);
  assert.deepEqual(page.take(), []);
});

test('mutations after the address change postpone rendered until they stop', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.api.startObservedNavigation('nav-1');
  page.window.history.pushState({}, '', '/next');
  // The first mutation reports the change before the poll does.
  addChild(page);
  await page.flush();
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[3]]), [['navigationLocationChanged', 0]]);
  for (let i = 0; i < 5; i++) {
    await page.tick(100);
    addChild(page);
  }
  await page.tick(159);
  assert.deepEqual(navigationMessages(page), []);
  await page.tick(1);
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[3]]), [['navigationRendered', 660]]);
});

test('continuous mutations end at the 4 s deadline', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.api.startObservedNavigation('nav-1');
  page.window.history.pushState({}, '', '/busy');
  for (let i = 0; i < 45; i++) {
    addChild(page);
    await page.tick(100);
  }
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[3]]),
    [['navigationLocationChanged', 0], ['navigationRendered', 4000]]);
});

test('a loading document without mutations waits for the deadline', async () => {
  const page = makePage('<main data-oid="m"></main>');
  Object.defineProperty(page.document, 'readyState', { get: () => 'interactive' });
  page.api.startObservedNavigation('nav-1');
  page.window.history.pushState({}, '', '/slow');
  await page.tick(3999);
  assert.deepEqual(navigationMessages(page).map((m) => m[0]), ['navigationLocationChanged']);
  await page.tick(1);
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[3]]), [['navigationRendered', 4000]]);
});

test('an address that never changes posts nothing; a new observation replaces the old', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.api.startObservedNavigation('nav-1');
  await page.tick(5000);
  assert.deepEqual(navigationMessages(page), []);
  // The poll of a stuck observation keeps running until the next one starts.
  assert.equal(page.clock.pending, 1);

  page.api.startObservedNavigation('nav-2');
  assert.equal(page.clock.pending, 2);
  page.window.history.pushState({}, '', '/two');
  await page.tick(300);
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[1]]),
    [['navigationLocationChanged', 'nav-2'], ['navigationRendered', 'nav-2']]);

  // Without an id nothing is observed.
  page.api.startObservedNavigation('');
  page.api.startObservedNavigation();
  assert.equal(page.clock.pending, 0);
});

test('a history step back (popstate) is observed the same way', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.window.history.pushState({}, '', '/detail');
  let popped = 0;
  page.window.addEventListener('popstate', () => { popped++; });
  page.api.startObservedNavigation('nav-back');
  page.window.history.back();
  await page.tick(300);
  assert.equal(popped, 1);
  assert.deepEqual(navigationMessages(page).map((m) => [m[0], m[2]]), [
    ['navigationLocationChanged', 'http://localhost:3000/'],
    ['navigationRendered', 'http://localhost:3000/']
  ]);
});

test('the page\'s own moves are reported once per new address, whoever moved it', async () => {
  const page = makePage('<main data-oid="m"></main>');
  const moves = () => page.take().filter((m) => m.type === 'pageLocationChanged')
    .map((m) => [m.pageURL, m.clientTimestampMs - START_MS]);
  const history = page.window.history;
  history.pushState({}, '', '/orders');
  history.replaceState({ kept: true }, '', '/orders');
  history.replaceState({}, '', '/orders?state=empty');
  history.pushState({}, '', '#row-2');
  await page.tick(10);
  history.back();
  await page.tick(10);
  // A navigation we asked for is reported too; the application tells them apart.
  page.api.startObservedNavigation('nav-1');
  history.pushState({}, '', '/dashboard');
  await page.tick(10);
  assert.deepEqual(moves(), [
    ['http://localhost:3000/orders', 0],
    ['http://localhost:3000/orders?state=empty', 0],
    ['http://localhost:3000/orders?state=empty#row-2', 0],
    ['http://localhost:3000/orders?state=empty', 10],
    ['http://localhost:3000/dashboard', 20]
  ]);
});

test('a router push waits until the app router has committed its first render', async () => {
  const cases = [
    // [what the page is, whether a call runs at once]; `stale` is the state
    // the entry held before the document started (a reload keeps it),
    // `committed` a write of the page's own before the runtime came.
    ['app router still hydrating', { next: { appDir: true }, chrome: true }, false],
    ['app router reloaded, hydrating under its old entry\'s mark',
      { next: { appDir: true }, chrome: true, stale: { __NA: true } }, false],
    ['app router committed before the runtime came',
      { next: { appDir: true }, chrome: true, stale: { __NA: true }, committed: { __NA: true } }, true],
    ['app router whose entry is marked, without the chrome', { next: { appDir: true }, stale: { __NA: true } }, true],
    ['pages router', { next: { router: {} }, chrome: true }, true],
    ['no router', { chrome: true }, true]
  ];
  for (const [name, { next, chrome, stale, committed }, atOnce] of cases) {
    const page = makePage('<main data-oid="m"></main>', { inject: false });
    if (next) page.window.next = next;
    if (stale) page.window.history.replaceState(stale, '');
    if (chrome) page.injectChrome();
    if (committed) page.window.history.replaceState(committed, '');
    page.inject();
    const calls = [];
    assert.equal(page.api.whenRouterReady(() => calls.push('first')), atOnce, name);
    assert.deepEqual(calls, atOnce ? ['first'] : [], name);
  }

  const page = makePage('<main data-oid="m"></main>', { inject: false });
  page.window.next = { appDir: true };
  page.window.history.replaceState({ __NA: true }, '');
  page.injectChrome();
  page.inject();
  const calls = [];
  assert.equal(page.api.whenRouterReady(() => calls.push('older')), false);
  assert.equal(page.api.whenRouterReady(() => calls.push('newer')), false);
  assert.equal(page.api.whenRouterReady('not a function'), false);
  // Writes that are not the router's commit change nothing.
  page.window.history.replaceState({ other: 1 }, '');
  await page.tick(100);
  assert.deepEqual(calls, []);
  // The commit's own history write: the newest call runs after it.
  page.window.history.replaceState({ __NA: true }, '', '/');
  assert.deepEqual(calls, []);
  await page.tick(0);
  assert.deepEqual(calls, ['newer']);
  assert.equal(page.api.whenRouterReady(() => calls.push('later')), true);
  assert.deepEqual(calls, ['newer', 'later']);
});

test('prefetchRoutes keeps same-origin paths once each, one request per route', async () => {
  const page = makePage('<main data-oid="m"></main>');
  page.setFetch(() => Promise.reject(new Error('offline')));
  assert.equal(page.api.prefetchRoutes('/a'), false);
  assert.equal(page.api.prefetchRoutes([]), false);
  assert.equal(page.api.prefetchRoutes(['b', 3, null, '//evil.example/x']), false);
  assert.equal(page.fetches.length, 0);

  assert.equal(page.api.prefetchRoutes(['/a', '/a', 'b', 3, '/b?x=1#f', '//evil.example/x']), true);
  assert.deepEqual(page.fetches.map((f) => [f.address, { ...f.init }]), [
    ['http://localhost:3000/a', { credentials: 'include', mode: 'same-origin' }],
    ['http://localhost:3000/b?x=1#f', { credentials: 'include', mode: 'same-origin' }]
  ]);
  // No prefetch hint beside the fetch: the browser would request the page a second time.
  assert.equal(page.document.querySelectorAll('link').length, 0);
  // A rejected fetch is ignored; a second request for the same route is not repeated.
  await page.flush();
  assert.equal(page.api.prefetchRoutes(['/a']), false);
  assert.equal(page.fetches.length, 2);
});

test('prefetchRoutes asks the client router for each path, one after another', async () => {
  const page = makePage('<main data-oid="m"></main>');
  const calls = [];
  const pending = [];
  page.window.next = {
    router: {
      prefetch(path) {
        assert.equal(this, page.window.next.router);
        calls.push(path);
        return new Promise((resolve, reject) => pending.push(path === '/x' ? reject : resolve));
      }
    }
  };
  assert.equal(page.api.prefetchRoutes(['/x', '/y', 'z', '/x']), true);
  assert.deepEqual(calls, ['/x']);
  pending.shift()(new Error('router failed'));
  await page.flush();
  assert.deepEqual(calls, ['/x', '/y']);
  pending.shift()();
  await page.flush();
  assert.deepEqual(calls, ['/x', '/y']);
  // Already prefetched, but the router is there: still true.
  assert.equal(page.api.prefetchRoutes(['/x']), true);
});

test('routes are warmed only where the page shown stays as it is: not on Next.js 13', async () => {
  const cases = [
    ['13.5.6', false],
    ['13.0.0', false],
    ['14.2.3', true],
    ['16.0.0-canary.1', true],
    [undefined, true]
  ];
  for (const [version, warms] of cases) {
    const page = makePage('<main data-oid="m"></main>');
    page.setFetch(() => Promise.resolve({ ok: true, status: 200 }));
    const prefetched = [];
    page.window.next = { version, appDir: true, router: { prefetch: (path) => prefetched.push(path) } };
    assert.equal(page.api.prefetchRoutes(['/a']), warms, String(version));
    assert.equal(await page.api.warmRoutes(['/b']), warms, String(version));
    assert.equal(page.fetches.length, warms ? 2 : 0, String(version));
    assert.deepEqual(prefetched, warms ? ['/a', '/b'] : [], String(version));
  }
});

test('warmRoutes races the route\'s one request against 1.2 s', async () => {
  const page = makePage('<main data-oid="m"></main>');
  const answers = [];
  page.setFetch(() => new Promise((resolve) => answers.push(resolve)));
  let answer = null;
  const result = page.api.warmRoutes(['/slow']).then((value) => { answer = value; });
  await page.tick(1199);
  assert.equal(answer, null);
  await page.tick(1);
  await result;
  assert.equal(answer, true);
  assert.equal(page.fetches.length, 1);

  // Still pending: a second warm-up joins it, and without a router a route
  // that was asked for before answers false at the deadline.
  answer = null;
  const again = page.api.warmRoutes(['/slow']).then((value) => { answer = value; });
  await page.tick(1200);
  await again;
  assert.equal(answer, false);
  assert.equal(page.fetches.length, 1);

  // Answered, whatever its status: warm at once, without asking again.
  answers.shift()({ ok: false, status: 500 });
  await page.flush();
  assert.equal(await page.api.warmRoutes(['/slow']), true);
  // A prefetch sent earlier is joined, not repeated.
  assert.equal(page.api.prefetchRoutes(['/joined']), true);
  const joined = page.api.warmRoutes(['/joined']);
  answers.shift()({ ok: true, status: 200 });
  assert.equal(await joined, true);
  assert.equal(page.fetches.length, 2);

  // A failed request answers from the prefetch state and is asked again by
  // the next warm-up.
  page.setFetch(() => Promise.reject(new Error('down')));
  assert.equal(await page.api.warmRoutes(['/fresh']), true);
  assert.equal(await page.api.warmRoutes(['/fresh']), false);
  assert.equal(page.fetches.length, 4);
  assert.equal(await page.api.warmRoutes('/fresh'), false);
  assert.equal(await page.api.warmRoutes(['//evil.example/a', 'b']), false);
  assert.equal(page.fetches.length, 4);
});

test('warmRoutes warms paths strictly in order and then the router', async () => {
  const page = makePage('<main data-oid="m"></main>');
  const order = [];
  page.setFetch((address) => {
    order.push(`fetch ${new URL(address).pathname}`);
    return Promise.resolve({});
  });
  page.window.next = {
    router: {
      prefetch(path) {
        order.push(`router ${path}`);
        return path === '/a' ? Promise.reject(new Error('no')) : Promise.resolve();
      }
    }
  };
  assert.equal(await page.api.warmRoutes(['/a', '//other.example/b', '/c']), true);
  assert.deepEqual(order, [
    'fetch /a', 'router /a',
    'fetch /c', 'router /c'
  ]);
});
