// Catches a click on a link whose address ends with one of the chosen types ("catch clicked
// links of these types") and hands it to Quillaby instead of the browser's own download.
"use strict";
(() => {
  const api = typeof browser !== "undefined" ? browser : chrome;
  let settings = { catchClicks: false, types: "" };
  api.storage.local.get(["catchClicks", "types"], (s) => { settings = Object.assign(settings, s); });
  api.storage.onChanged.addListener((changes) => {
    for (const k of Object.keys(changes)) settings[k] = changes[k].newValue;
  });

  // The suffix test of the clipboard: each type is "." plus the word, compared without case.
  function caught(url) {
    const path = url.split(/[?#]/)[0].toLowerCase();
    return String(settings.types).split(" ").some((t) => t.length < 19 && path.endsWith("." + t.toLowerCase()));
  }

  // The Referer the browser would send for this link: rel="noreferrer", the link's own
  // referrerpolicy, then the page's (a <meta name="referrer">), the browsers' default last.
  function referer(a) {
    if (/(^|\s)noreferrer(\s|$)/i.test(a.rel || "")) return "";
    const meta = document.querySelector('meta[name="referrer" i]');
    const policy = (a.referrerPolicy || (meta && meta.content) || "strict-origin-when-cross-origin").trim().toLowerCase();
    let page, to;
    try {
      page = new URL(location.href);
      to = new URL(a.href);
    } catch (e) {
      return "";
    }
    page.hash = "";
    const full = page.href, origin = page.origin + "/";
    const same = page.origin === to.origin;
    const downgrade = page.protocol === "https:" && to.protocol !== "https:";
    switch (policy) {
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

  document.addEventListener("click", (event) => {
    if (!settings.catchClicks || event.defaultPrevented || event.button !== 0) return;
    if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    const a = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!a || !/^(https?|ftp):/i.test(a.href) || !caught(a.href)) return;
    event.preventDefault();
    api.runtime.sendMessage({ cmd: "addjob", url: a.href, comment: (a.textContent || "").replace(/\s+/g, " ").trim(),
                              referer: referer(a) });
  }, true);
})();
