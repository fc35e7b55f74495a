// Talks to Quillaby through its native-messaging host (pelloch). The host tells on connect which
// clicked links to catch (the MYIE and MYIEFILE settings) and the titles of the menu items.
// A link goes with the browser's session for it (the cookies the browser would send, the referer,
// the user agent), so downloads behind a login work. No click is lost: when no program takes the
// link the host queues it in the profile and says so; when even that fails, the browser gets its
// download back.
"use strict";
const HOST = "org.halm5.quillaby.pelloch";
const api = typeof browser !== "undefined" ? browser : chrome;

let port = null;
let nextId = 1;
// Hand-overs the host has not answered yet: id -> the URL to give back to the browser on failure.
const unanswered = new Map();

function giveBack(url) {
  try {
    const p = api.downloads.download({ url });
    if (p && p.catch) p.catch(() => {});
  } catch (e) {
    // Nothing more can be done for a URL the browser itself refuses.
  }
}

function notify(text) {
  try {
    api.notifications.create({ type: "basic", iconUrl: api.runtime.getURL("icon48.png"), title: "Quillaby", message: text });
  } catch (e) {
    // A browser without notifications still has the job queued.
  }
}

function connect() {
  if (port) return port;
  port = api.runtime.connectNative(HOST);
  port.onMessage.addListener((message) => {
    if (message && message.type === "settings") {
      api.storage.local.set({ catchClicks: !!message.catchClicks, types: String(message.types || "") });
      if (message.menuLink) api.contextMenus.update("quillaby-link", { title: message.menuLink });
      if (message.menuPage) api.contextMenus.update("quillaby-page", { title: message.menuPage });
    } else if (message && message.type === "result" && unanswered.has(message.id)) {
      const url = unanswered.get(message.id);
      unanswered.delete(message.id);
      // Queued for a later run, or a link that is in the list already: the user is told which.
      if (message.ok && (message.queued || message.known)) notify(message.text || api.i18n.getMessage("addedToQueue"));
      else if (!message.ok && url) giveBack(url);
    }
  });
  port.onDisconnect.addListener(() => {
    port = null;
    // The host is gone (not installed, or it ended): what it did not answer goes back.
    for (const url of unanswered.values()) if (url) giveBack(url);
    unanswered.clear();
  });
  return port;
}

// Sends a message; `url` is given back to the browser when the host cannot take it.
function send(message, url) {
  message.id = nextId++;
  unanswered.set(message.id, url || "");
  try {
    connect().postMessage(message);
  } catch (e) {
    port = null;
    try {
      connect().postMessage(message);
    } catch (again) {
      unanswered.delete(message.id);
      if (url) giveBack(url);
    }
  }
}

// The Referer a browser sends from `page` to `url` under `policy` (the default one of browsers:
// strict-origin-when-cross-origin); "" for none.
function refererFor(page, url, policy) {
  let from, to;
  try {
    from = new URL(page);
    to = new URL(url);
  } catch (e) {
    return "";
  }
  if (!/^https?:$/.test(from.protocol)) return "";
  from.hash = "";
  from.username = "";
  from.password = "";
  const full = from.href;
  const origin = from.origin + "/";
  const same = from.origin === to.origin;
  const downgrade = from.protocol === "https:" && to.protocol !== "https:";
  switch (policy || "strict-origin-when-cross-origin") {
    case "no-referrer": return "";
    case "unsafe-url": return full;
    case "origin": return origin;
    case "same-origin": return same ? full : "";
    case "origin-when-cross-origin": return same ? full : origin;
    case "strict-origin": return downgrade ? "" : origin;
    case "no-referrer-when-downgrade": return downgrade ? "" : full;
    default: return downgrade ? "" : same ? full : origin;
  }
}

// A browser call that does not answer in time gives `fallback`: a link is never held up by one.
function within(promise, ms, fallback) {
  return Promise.race([Promise.resolve(promise).catch(() => fallback), new Promise((r) => setTimeout(() => r(fallback), ms))]);
}

// The cookie store of a tab: Firefox names it on the tab, Chromium lists the tabs of each store.
async function cookieStoreOf(tab) {
  if (!tab) return undefined;
  if (tab.cookieStoreId) return tab.cookieStoreId;
  try {
    const stores = (await within(api.cookies.getAllCookieStores(), 2000, [])) || [];
    const store = stores.find((s) => (s.tabIds || []).includes(tab.id));
    return store ? store.id : undefined;
  } catch (e) {
    return undefined;
  }
}

// The Cookie header the browser would send to `url` from `tab`: unpartitioned cookies and those
// partitioned under the tab's site, longer paths first.
async function cookieHeader(url, tab) {
  const storeId = await cookieStoreOf(tab);
  const base = storeId ? { url, storeId } : { url };
  let cookies = [];
  try {
    cookies = (await within(api.cookies.getAll(base), 2000, [])) || [];
  } catch (e) {
    return "";
  }
  if (tab && tab.url) {
    try {
      const top = new URL(tab.url);
      const partitioned = await within(api.cookies.getAll(Object.assign({ partitionKey: { topLevelSite: top.protocol + "//" + top.hostname } }, base)), 2000, []);
      cookies = cookies.concat(partitioned || []);
    } catch (e) {
      // A browser without partitioned cookies: the unpartitioned ones are all there are.
    }
  }
  const seen = new Set();
  const unique = [];
  for (const c of cookies) {
    const key = c.name + "\t" + c.domain + "\t" + c.path + "\t" + JSON.stringify(c.partitionKey || null);
    if (seen.has(key)) continue;
    seen.add(key);
    unique.push(c);
  }
  unique.sort((a, b) => b.path.length - a.path.length);
  return unique.map((c) => c.name + "=" + c.value).join("; ");
}

async function addJob(url, comment, tab, referer) {
  url = String(url);
  const message = { cmd: "addjob", url, comment: String(comment || ""), userAgent: navigator.userAgent };
  if (/^https?:/i.test(url)) {
    message.cookie = await cookieHeader(url, tab);
    message.referer = referer !== undefined ? String(referer) : refererFor(tab && tab.url ? tab.url : "", url);
  }
  send(message, url);
}

// A page's links with the session of each: its cookies and the referer the page gives it.
async function withSessions(message, tab) {
  message.userAgent = navigator.userAgent;
  for (const link of message.links) {
    if (!/^https?:/i.test(link.url)) continue;
    link.cookie = await cookieHeader(link.url, tab);
    link.referer = refererFor(message.page, link.url);
  }
  return message;
}

function collectLinks() {
  const seen = new Set();
  const links = [];
  for (const a of document.links) {
    if (!/^(https?|ftp):/i.test(a.href) || seen.has(a.href)) continue;
    seen.add(a.href);
    links.push({ url: a.href, comment: (a.textContent || "").replace(/\s+/g, " ").trim() });
  }
  return links;
}

function createMenus() {
  api.contextMenus.removeAll(() => {
    api.contextMenus.create({ id: "quillaby-link", title: api.i18n.getMessage("menuLink"), contexts: ["link"] });
    api.contextMenus.create({ id: "quillaby-page", title: api.i18n.getMessage("menuPage"), contexts: ["page"] });
    connect();
  });
}
api.runtime.onInstalled.addListener(createMenus);
api.runtime.onStartup.addListener(createMenus);

api.contextMenus.onClicked.addListener(async (info, tab) => {
  if (info.menuItemId === "quillaby-link") {
    addJob(info.linkUrl, info.linkText || "", tab, refererFor(info.pageUrl || (tab && tab.url) || "", info.linkUrl));
  } else if (info.menuItemId === "quillaby-page" && tab && tab.id !== undefined) {
    const results = await api.scripting.executeScript({ target: { tabId: tab.id }, func: collectLinks });
    const links = (results && results[0] && results[0].result) || [];
    const page = String(info.pageUrl || tab.url || "");
    send(await withSessions({ cmd: "addjobs", page, links }, tab));
  }
});

// A clicked link that the content script caught, with the referer the page's policy allows.
api.runtime.onMessage.addListener((message, sender) => {
  if (message && message.cmd === "addjob") addJob(message.url, message.comment, sender && sender.tab, message.referer);
});

// Test pages and automation may ask for a hand-over directly (the same messages as the menus).
self.quillabyAddJob = addJob;
self.quillabySend = send;
self.quillabyWithSessions = withSessions;
