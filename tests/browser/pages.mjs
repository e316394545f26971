// Drives headless Chromium through the program's pages as a visitor does: the
// login block, every menu entry, the Preferences save and the deletion of the
// logs in the two-frame page, the checked ones in the modern look and then all
// of them. Run by tests/servers/browser.sh, which serves the
// site through lighttpd:
//   node pages.mjs SCRIPT_URL SETTINGS_FILE LOG_FOLDER SCREENSHOT_FOLDER
// with the admin password in ADMIN_PASSWORD and the javascript: referer planted
// in the logs in PLANTED_REFERER, and the dates of the logs' visits of today
// and yesterday in TODAY and YESTERDAY. Exits non-zero at the first failure.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { chromium } from 'playwright-core';

const [scriptUrl, settingsFile, logFolder, screenshotFolder] = process.argv.slice(2);
const adminPassword = process.env.ADMIN_PASSWORD;
const plantedReferer = process.env.PLANTED_REFERER;
const { TODAY: today, YESTERDAY: yesterday } = process.env;
assert.ok(scriptUrl && settingsFile && logFolder && screenshotFolder && adminPassword && plantedReferer && today &&
  yesterday,
  'usage: see the head of pages.mjs');

// The browser: CHROMIUM names it, else the chromium found on PATH.
function findChromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  for (const folder of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(folder, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  throw new Error('no chromium on PATH; install the Debian package chromium or set CHROMIUM');
}

// The value of KEY in [SECTION] of the settings file as it lies on disk.
function storedSetting(section, key) {
  let inside = false;
  for (const line of fs.readFileSync(settingsFile, 'latin1').split(/\r?\n/)) {
    if (line.startsWith('[')) inside = line === `[${section}]`;
    else if (inside && line.startsWith(`${key}=`)) return line.slice(key.length + 1);
  }
  return undefined;
}

// The heading each report's first table carries.
function expectedHeading(action) {
  const fixed = {
    Brief: 'Daily request summary',
    Unique: 'Unique Visitors',
    Hourly: 'Hourly requests report',
    TopN: 'Top 20 files',
    SCode: 'Status code report',
    Monthly: 'Monthly summary',
    Robots: 'Top 20 robots',
    Browsers: 'Top 20 browser families',
    Pages: 'Top 20 pages',
    NotFound: 'Not-found URLs',
    Sites: 'Referring sites',
    Visitors: 'Top 20 visitors',
  };
  if (fixed[action]) return fixed[action];
  if (action.startsWith('RFR_1_')) return `Referers to ${action.slice(6).replaceAll('_', ' ')}`;
  if (action.startsWith('RFR_2_')) return 'Referers to ';
  throw new Error(`no report known for the menu entry ${action}`);
}

// Sets KEY in [SECTION] of the settings file on disk to VALUE; the line must be there.
function storeSetting(section, key, value) {
  let inside = false;
  let found = false;
  const lines = fs.readFileSync(settingsFile, 'latin1').split('\n').map((line) => {
    const bare = line.replace(/\r$/, '');
    if (bare.startsWith('[')) inside = bare === `[${section}]`;
    else if (inside && bare.startsWith(`${key}=`)) {
      found = true;
      return `${key}=${value}${line.endsWith('\r') ? '\r' : ''}`;
    }
    return line;
  });
  assert.ok(found, `the settings file has no ${key} in [${section}]`);
  fs.writeFileSync(settingsFile, lines.join('\n'), 'latin1');
}

// The headers every answer carries, as the browser received them.
function assertSecurityHeaders(response, what) {
  const headers = response.headers();
  assert.equal(headers['content-security-policy'], "script-src 'none'; object-src 'none'; base-uri 'none'", what);
  assert.equal(headers['referrer-policy'], 'no-referrer', what);
  assert.equal(headers['x-content-type-options'], 'nosniff', what);
  assert.equal(headers['cache-control'], 'no-store', what);
}

// The schemes of every link of FRAME as the browser parsed them: only http and
// https (relative links resolve to the page's own http).
async function assertOnlyHttpLinks(frame, what) {
  const schemes = await frame.locator('a[href]').evaluateAll((links) => links.map((link) => link.protocol));
  const others = schemes.filter((scheme) => scheme !== 'http:' && scheme !== 'https:');
  assert.deepEqual(others, [], `${what} links to another scheme`);
}

// A screenshot of the page from its top to a little below its last report
// table (the export buttons), for the README's tour.
async function shootToLastTable(page, file) {
  const box = await page.locator('table[bordercolor]').last().boundingBox();
  const height = Math.min(Math.ceil(box.y + box.height + 70), 2000);
  await page.screenshot({ path: path.join(screenshotFolder, file), clip: { x: 0, y: 0, width: 1200, height } });
}

let passed = 0;
async function step(name, body) {
  await body();
  passed += 1;
  console.log(`ok - ${name}`);
}

// Chooses ACTION in the menu of FRAME and presses OK; resolves when the answer is shown.
async function choose(frame, action) {
  await frame.selectOption('select[name="Action"]', action);
  await Promise.all([frame.waitForNavigation(), frame.click('input[type="submit"][value="OK"]')]);
}

// The frame NAME of PAGE once it has loaded its first document; a frame is
// known by its name only from its first navigation on.
async function loadedFrame(page, name) {
  for (let tries = 0; tries < 100; tries += 1) {
    const frame = page.frame({ name });
    if (frame && frame.url()) {
      await frame.waitForLoadState('load');
      return frame;
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  throw new Error(`no frame ${name} in ${page.url()}: ${page.frames().map((f) => `[${f.name()} ${f.url()}]`)}`);
}

const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-chromium-'));
const args = [
  '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
  '--disable-component-update', '--disable-sync',
];
// Chromium refuses to start as root inside its sandbox.
if (process.getuid?.() === 0) args.push('--no-sandbox');
const context = await chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  headless: true,
  args,
  viewport: { width: 1200, height: 900 },
});
const consoleErrors = [];
try {
  const page = context.pages()[0] ?? (await context.newPage());
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(`${message.location().url}: ${message.text()}`);
  });
  page.on('pageerror', (error) => consoleErrors.push(`page error: ${error.message}`));
  fs.mkdirSync(screenshotFolder, { recursive: true });
  const title = storedSetting('HTML', 'PageTitle');

  await step('the default page asks guests to log in', async () => {
    assertSecurityHeaders(await page.goto(scriptUrl), 'the default page');
    assert.equal(await page.title(), title);
    assert.equal(await page.locator('input[type="password"][name="Password"]').count(), 1);
    assert.equal(await page.locator('table[bordercolor]').count(), 0, 'reports shown before the login');
  });

  await step('the login block logs the admin in', async () => {
    await page.fill('input[name="Login"]', 'admin');
    await page.fill('input[name="Password"]', adminPassword);
    await choose(page, 'Brief');
    assert.equal(await page.locator('form[target="_top"] input[type="hidden"][name="Login"]').getAttribute('value'), 'admin');
    const token = await page.locator('form[target="_top"] input[type="hidden"][name="Password"]').getAttribute('value');
    assert.ok(token && token !== adminPassword, 'the page carries no token in place of the password');
    assert.ok(!(await page.content()).includes(adminPassword), 'the page shows the password');
  });

  const reports = (await page.locator('select[name="Action"] option').evaluateAll((options) =>
    options.map((option) => option.value))).filter((value) => !['%20', 'Setup', 'Delete'].includes(value));
  assert.ok(reports.length >= 9, `the menu offers only ${reports.join(', ')}`);

  for (const action of reports) {
    await step(`the menu entry ${action} shows its report`, async () => {
      await choose(page, action);
      assert.equal(await page.title(), title);
      assert.equal(await page.locator('select[name="Action"]').inputValue(), action, 'the menu marks another entry');
      const headings = await page.locator('h3').allTextContents();
      const heading = expectedHeading(action);
      assert.ok(headings.some((text) => text.startsWith(heading)), `no heading ${heading} among ${headings.join(' | ')}`);
      const rows = await page.locator('table[bordercolor]').first().locator('tr').count();
      assert.ok(rows >= 2, `the report table of ${action} has no row below its header`);
      await assertOnlyHttpLinks(page, action);
      await page.screenshot({ path: path.join(screenshotFolder, `${action}.png`), fullPage: true });
      if (['Monthly', 'Robots', 'Browsers'].includes(action)) await shootToLastTable(page, `tour-${action.toLowerCase()}.png`);
    });
  }

  await step('the daily chart draws one bar per table row, with no script', async () => {
    await choose(page, 'Brief');
    const chart = page.locator('svg');
    assert.equal(await chart.count(), 1, 'no chart above the daily table');
    const tableRows = (await page.locator('table[bordercolor]').first().locator('tr').count()) - 1;
    const parsed = await chart.evaluate((svg) => {
      const xml = new DOMParser().parseFromString(svg.outerHTML, 'image/svg+xml');
      return {
        error: xml.querySelector('parsererror')?.textContent ?? '',
        bars: xml.querySelectorAll('rect > title').length,
        scripts: xml.querySelectorAll('script').length,
      };
    });
    assert.equal(parsed.error, '', 'the chart is no well-formed XML');
    assert.equal(parsed.bars, tableRows, 'not one bar per row of the daily table');
    assert.equal(parsed.scripts, 0);
    const box = await chart.boundingBox();
    assert.ok(box && box.width > 300 && box.height > 100, `the chart is drawn ${JSON.stringify(box)}`);
    await chart.screenshot({ path: path.join(screenshotFolder, 'Chart.png') });
    // A narrow window: the chart shrinks with it and keeps its shape.
    await page.setViewportSize({ width: 400, height: 900 });
    const narrow = await chart.boundingBox();
    assert.ok(narrow.width <= 400 && Math.abs(narrow.width / narrow.height - box.width / box.height) < 0.05,
      `the chart does not follow a narrow window: ${JSON.stringify(narrow)}`);
    await page.screenshot({ path: path.join(screenshotFolder, 'Chart-narrow.png'), fullPage: true });
    await page.setViewportSize({ width: 1200, height: 900 });
  });

  await step('the period choice counts a preset\'s and the typed dates, chart and all', async () => {
    // The daily table's dates and counts below its header.
    const dailyRows = async () => (await page.locator('table[bordercolor]').first().locator('tr').allInnerTexts())
      .slice(1).map((row) => row.split('\t').slice(0, 2).join(' '));
    const bars = async () => page.locator('svg rect > title').count();
    await page.selectOption('select[name="Period"]', 'Today');
    await choose(page, 'Brief');
    assert.ok((await page.locator('h3').allTextContents()).includes(`Daily request summary (${today})`));
    assert.deepEqual(await dailyRows(), [`${today} 7`]);
    assert.equal(await bars(), 1);
    assert.equal(await page.inputValue('input[name="From"]'), today, 'the preset\'s dates are not in the fields');
    assert.equal(await page.inputValue('input[name="To"]'), today);
    assert.equal(await page.inputValue('select[name="Period"]'), '', 'the fields do not rule the next request');
    await page.fill('input[name="From"]', yesterday);
    await choose(page, 'Brief');
    assert.ok((await page.locator('h3').allTextContents()).includes(`Daily request summary (${yesterday} to ${today})`));
    assert.deepEqual(await dailyRows(), [`${yesterday} 5`, `${today} 7`]);
    assert.equal(await bars(), 2);
    await shootToLastTable(page, 'tour-period.png');
    // The period goes with the next report chosen in the menu.
    await choose(page, 'SCode');
    assert.ok((await page.locator('h3').allTextContents()).includes(`Status code report (${yesterday} to ${today})`));
    await page.selectOption('select[name="Period"]', 'All');
    await choose(page, 'Brief');
    assert.ok((await page.locator('h3').allTextContents()).includes('Daily request summary'));
    assert.equal(await page.inputValue('input[name="From"]'), '');
  });

  await step('a planted javascript: referer is text, not a link', async () => {
    await choose(page, 'TopN');
    const referers = page.locator('table[bordercolor]').nth(1);
    const cell = referers.locator('td').filter({ hasText: plantedReferer });
    assert.equal(await cell.count(), 1, 'the planted referer is not among the top referers');
    assert.equal(await cell.textContent(), plantedReferer);
    assert.equal(await cell.locator('a').count(), 0, 'the planted referer is a link');
    const scripted = await page.locator('a[href]').evaluateAll((links) =>
      links.filter((link) => link.getAttribute('href').toLowerCase().includes('javascript')).length);
    assert.equal(scripted, 0, 'a link carries the planted script');
  });

  const newTitle = 'Renamed in Chromium';
  await step('Preferences stores a new Top N and page title', async () => {
    await choose(page, 'Setup');
    const before = fs.readFileSync(settingsFile, 'latin1').split('\n');
    const topN = page.locator('input[name="stp_13"]');
    assert.equal(await topN.inputValue(), storedSetting('Settings', 'TopN') ?? '');
    await topN.fill('7');
    await page.fill('input[name="stp_20"]', newTitle);
    await Promise.all([page.waitForNavigation(), page.click('input[type="submit"][value=" Update "]')]);
    assert.equal(await page.title(), newTitle);
    assert.equal(await page.locator('input[name="stp_13"]').inputValue(), '7');
    assert.equal(await page.locator('input[name="stp_20"]').inputValue(), newTitle);
    assert.equal(storedSetting('Settings', 'TopN'), '7');
    assert.equal(storedSetting('HTML', 'PageTitle'), newTitle);
    const changed = fs.readFileSync(settingsFile, 'latin1').split('\n').filter((line, at) => line !== before[at]);
    assert.deepEqual(changed, ['TopN=7', `PageTitle=${newTitle}`], 'the save changed other lines');
    await page.screenshot({ path: path.join(screenshotFolder, 'Setup.png'), fullPage: true });
    await choose(page, 'TopN');
    assert.ok((await page.locator('h3').allTextContents()).includes('Top 7 files'));
    assert.equal(await page.locator('table[bordercolor]').first().locator('tr').count(), 8, 'not 7 rows below the header');
  });

  await step('the classic pages at 1280 and at 400 pixels, for the side-by-side look', async () => {
    for (const action of reports) {
      for (const width of [1280, 400]) {
        await page.setViewportSize({ width, height: 900 });
        await choose(page, action);
        assert.equal(await page.locator('select[name="Action"]').inputValue(), action, `${action} at ${width} pixels`);
        await page.screenshot({ path: path.join(screenshotFolder, `classic-${action}-${width}.png`), fullPage: true });
      }
    }
    await page.setViewportSize({ width: 1200, height: 900 });
  });

  await step('the modern look reads at 1280 and at 400 pixels', async () => {
    storeSetting('HTML', 'Theme', 'modern');
    await choose(page, 'Brief');
    // The modern menu offers the classic reports and the look's own.
    const modernReports = (await page.locator('select[name="Action"] option').evaluateAll((options) =>
      options.map((option) => option.value))).filter((value) => !['%20', 'Setup', 'Delete'].includes(value));
    const ownReports = ['Pages', 'NotFound', 'Sites', 'Visitors'];
    assert.deepEqual(modernReports.filter((action) => !ownReports.includes(action)), reports, 'the classic reports');
    for (const action of ownReports) assert.ok(modernReports.includes(action), `the modern menu lacks ${action}`);
    for (const action of modernReports) {
      for (const width of [1280, 400]) {
        await page.setViewportSize({ width, height: 900 });
        await choose(page, action);
        const what = `${action} at ${width} pixels`;
        assert.equal(await page.locator('header.top h1').textContent(), newTitle, what);
        assert.equal(await page.locator('select[name="Action"]').inputValue(), action, what);
        const tables = page.locator('main table');
        assert.ok(await tables.count() >= 1, `${what}: no table`);
        for (const table of await tables.all())
          assert.ok(await table.locator('thead th').count() >= 2, `${what}: a table without header cells`);
        if (ownReports.includes(action)) {
          const headings = await page.locator('main h2').allTextContents();
          // Preferences stored a new Top N above.
          const heading = expectedHeading(action).replace('Top 20', `Top ${storedSetting('Settings', 'TopN')}`);
          assert.ok(headings.some((text) => text.startsWith(heading)), `${what}: no heading ${heading}`);
        }
        // Nothing wider than the window: a phone scrolls down, never sideways.
        const scrollWidth = await page.evaluate(() => document.scrollingElement.scrollWidth);
        assert.ok(scrollWidth <= width + 2, `${what} is ${scrollWidth} pixels wide`);
        assert.equal(await page.locator('script').count(), 0, what);
        await page.screenshot({ path: path.join(screenshotFolder, `modern-${action}-${width}.png`), fullPage: true });
      }
    }
    await page.setViewportSize({ width: 1200, height: 900 });
    await choose(page, 'Brief');
    assert.deepEqual(await page.locator('.card .name').allTextContents(),
      ['Requests', 'Pages', 'Unique visitors', 'Bytes']);
    storeSetting('HTML', 'Theme', 'classic');
  });

  await step('Delete Log in the modern look deletes the checked logs only and names each', async () => {
    storeSetting('HTML', 'Theme', 'modern');
    const logs = fs.readdirSync(logFolder).sort();
    assert.ok(logs.length >= 3, 'too few logs to delete');
    // The logs come back afterwards for the classic deletion below.
    const saved = fs.mkdtempSync(path.join(os.tmpdir(), 'quorvane-logs-'));
    fs.cpSync(logFolder, saved, { recursive: true });
    await Promise.all([page.waitForNavigation(), page.selectOption('select[name="Action"]', 'Delete')
      .then(() => page.click('input[type="submit"][value="OK"]'))]);
    const top = await loadedFrame(page, 'xTOP');
    const bottom = await loadedFrame(page, 'xBOTTOM');
    const captions = await top.locator('form[target="xBOTTOM"] input[type="submit"]')
      .evaluateAll((buttons) => buttons.map((b) => b.value));
    assert.deepEqual(captions, [' Login ', ' Stop Logging ', ' Delete Log ', ' Start Logging '], 'the hoster buttons moved');
    await Promise.all([bottom.waitForNavigation(), top.click('input[value=" Delete Log "]')]);
    const boxes = bottom.locator('input[type="checkbox"][name="Log"]');
    assert.deepEqual(await boxes.evaluateAll((all) => all.map((box) => box.value)), logs, 'the list is not the logs');
    assert.deepEqual(await boxes.evaluateAll((all) => all.map((box) => box.checked)), logs.map(() => true));
    const dates = await bottom.locator('td').allTextContents();
    assert.ok(dates.includes(today), `no first or last date ${today} among the cells`);
    const kept = logs[logs.length - 1];
    await bottom.locator(`label:text-is("${kept}")`).click();
    assert.equal(await boxes.last().isChecked(), false, 'the label did not uncheck its box');
    await page.screenshot({ path: path.join(screenshotFolder, 'Delete-modern-list.png'), fullPage: true });
    await Promise.all([bottom.waitForNavigation(), bottom.click('button[type="submit"]')]);
    const rows = await bottom.locator('tr').evaluateAll((all) => all.slice(1).map((row) => row.innerText));
    assert.deepEqual(rows, logs.slice(0, -1).map((name) => `${name}\tdeleted`), 'the answer does not name each log');
    assert.deepEqual(fs.readdirSync(logFolder), [kept], 'not just the unchecked log is left');
    await page.screenshot({ path: path.join(screenshotFolder, 'Delete-modern-result.png'), fullPage: true });
    storeSetting('HTML', 'Theme', 'classic');
    fs.cpSync(saved, logFolder, { recursive: true });
    fs.rmSync(saved, { recursive: true, force: true });
    // The menu of the top frame replaces the frameset.
    await top.selectOption('select[name="Action"]', 'Brief');
    await Promise.all([page.waitForNavigation(), top.click('input[type="submit"][value="OK"]')]);
  });

  await step('Delete Log erases every log from the two-frame page', async () => {
    const logs = fs.readdirSync(logFolder);
    assert.ok(logs.length >= 2, 'too few logs to delete');
    const [frameset] = await Promise.all([page.waitForNavigation(), page.selectOption('select[name="Action"]', 'Delete')
      .then(() => page.click('input[type="submit"][value="OK"]'))]);
    assertSecurityHeaders(frameset, 'the frameset');
    const top = await loadedFrame(page, 'xTOP');
    const bottom = await loadedFrame(page, 'xBOTTOM');
    assert.ok((await bottom.content()).includes('Welcome to the hoster'), 'the bottom frame does not show Url_Bottom');
    const captions = await top.locator('input[type="submit"]').evaluateAll((buttons) => buttons.map((b) => b.value));
    for (const caption of [' Login ', ' Stop Logging ', ' Delete Log ', ' Start Logging '])
      assert.ok(captions.includes(caption), `no button ${caption} among ${captions.join('|')}`);
    await Promise.all([bottom.waitForNavigation(), top.click('input[value=" Stop Logging "]')]);
    assert.ok((await bottom.content()).includes('Logging stopped'), 'the hoster button did not load its page below');
    await Promise.all([bottom.waitForNavigation(), top.click('input[value=" Delete Log "]')]);
    const erased = (await bottom.content()).split('The log was successfully erased.').length - 1;
    assert.equal(erased, logs.length, 'the answer does not report each log');
    assert.deepEqual(fs.readdirSync(logFolder), [], 'logs are left');
    await page.screenshot({ path: path.join(screenshotFolder, 'Delete.png'), fullPage: true });
  });

  await step('no page wrote an error to the console', async () => {
    assert.deepEqual(consoleErrors, []);
  });
} finally {
  await context.close();
  fs.rmSync(profile, { recursive: true, force: true });
}
console.log(`${passed} passed, 0 failed`);
