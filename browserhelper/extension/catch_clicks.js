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

  document.addEventListener("click", (event) => {
    if (!settings.catchClicks || event.defaultPrevented || event.button !== 0) return;
    if (event.ctrlKey || event.shiftKey || event.altKey || event.metaKey) return;
    const a = event.target && event.target.closest ? event.target.closest("a[href]") : null;
    if (!a || !/^(https?|ftp):/i.test(a.href) || !caught(a.href)) return;
    event.preventDefault();
    api.runtime.sendMessage({ cmd: "addjob", url: a.href, comment: (a.textContent || "").replace(/\s+/g, " ").trim() });
  }, true);
})();
