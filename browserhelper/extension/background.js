// Talks to Quillaby through its native-messaging host (pelloch). The host tells on connect which
// clicked links to catch (the MYIE and MYIEFILE settings) and the titles of the menu items.
"use strict";
const HOST = "org.halm5.quillaby.pelloch";
const api = typeof browser !== "undefined" ? browser : chrome;

let port = null;
function connect() {
  if (port) return port;
  port = api.runtime.connectNative(HOST);
  port.onMessage.addListener((message) => {
    if (message && message.type === "settings") {
      api.storage.local.set({ catchClicks: !!message.catchClicks, types: String(message.types || "") });
      if (message.menuLink) api.contextMenus.update("quillaby-link", { title: message.menuLink });
      if (message.menuPage) api.contextMenus.update("quillaby-page", { title: message.menuPage });
    }
  });
  port.onDisconnect.addListener(() => { port = null; });
  return port;
}

function send(message) {
  try {
    connect().postMessage(message);
  } catch (e) {
    port = null;
    connect().postMessage(message);
  }
}

function addJob(url, comment) {
  send({ cmd: "addjob", url: String(url), comment: String(comment || "") });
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
    addJob(info.linkUrl, info.linkText || "");
  } else if (info.menuItemId === "quillaby-page" && tab && tab.id !== undefined) {
    const results = await api.scripting.executeScript({ target: { tabId: tab.id }, func: collectLinks });
    const links = (results && results[0] && results[0].result) || [];
    send({ cmd: "addjobs", page: String(info.pageUrl || tab.url || ""), links });
  }
});

// A clicked link that the content script caught.
api.runtime.onMessage.addListener((message) => {
  if (message && message.cmd === "addjob") addJob(message.url, message.comment);
});

// Test pages and automation may ask for a hand-over directly (the same messages as the menus).
self.quillabyAddJob = addJob;
self.quillabySend = send;
