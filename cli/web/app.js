// The page of quillaby-cli serve: the jobs over the JSON-RPC WebSocket of the same origin.
"use strict";

let texts = {};
let socket = null;
let nextId = 1;
const pending = new Map();
const jobs = new Map();  // gid -> its last status object
const $ = (id) => document.getElementById(id);
const keys = ["gid", "status", "totalLength", "completedLength", "downloadSpeed", "connections", "files", "errorMessage"];

function secret() { return sessionStorage.getItem("quillaby-secret") || ""; }
function withToken(params) { return secret() ? ["token:" + secret(), ...params] : params; }

function call(method, params = []) {
  const id = String(nextId++);
  // system.* methods take no token; in a multicall each call carries its own.
  const body = JSON.stringify({ jsonrpc: "2.0", id, method, params: method.startsWith("aria2.") ? withToken(params) : params });
  if (socket && socket.readyState === WebSocket.OPEN) {
    return new Promise((resolve, reject) => {
      pending.set(id, { resolve, reject });
      socket.send(body);
    });
  }
  return fetch("jsonrpc", { method: "POST", body, headers: { "Content-Type": "application/json" } })
    .then((r) => r.json()).then(settle);
}

function settle(msg) {
  if (msg.error) throw new Error(msg.error.message);
  return msg.result;
}

function connect() {
  const scheme = location.protocol === "https:" ? "wss://" : "ws://";
  socket = new WebSocket(scheme + location.host + "/jsonrpc");
  // Connected is said once a call has been answered, not when the socket opens: a wrong secret
  // opens it too.
  socket.onopen = () => { refresh(); loadLimits(); };
  socket.onclose = () => { setState(false); setTimeout(connect, 2000); };
  socket.onmessage = (e) => {
    const msg = JSON.parse(e.data);
    if (msg.method) { refresh(); return; }  // a notification: a job started, paused or ended
    const p = pending.get(msg.id);
    if (!p) return;
    pending.delete(msg.id);
    try { p.resolve(settle(msg)); } catch (err) { p.reject(err); }
  };
}

// What the last call to the server came to: the state in the header, and the reason of a
// refusal beside it until a call succeeds.
function answered(err) {
  setState(!err);
  $("connectError").textContent = err ? err.message : "";
}

function setState(on) {
  const s = $("state");
  s.className = "state " + (on ? "on" : "off");
  s.textContent = texts[on ? "connected" : "disconnected"] || "";
}

function size(n) {
  n = Number(n);
  const units = ["B", "KiB", "MiB", "GiB", "TiB"];
  let i = 0;
  while (n >= 1024 && i < units.length - 1) { n /= 1024; i++; }
  return (i ? n.toFixed(1) : String(n)) + " " + units[i];
}

function duration(s) {
  if (!isFinite(s)) return "-";
  s = Math.round(s);
  const h = Math.floor(s / 3600), m = Math.floor((s % 3600) / 60), sec = s % 60;
  return (h ? h + ":" + String(m).padStart(2, "0") : m) + ":" + String(sec).padStart(2, "0");
}

function button(label, action) {
  const b = document.createElement("button");
  b.type = "button";
  b.textContent = texts[label];
  b.dataset.action = label;
  b.onclick = () => action().then(refresh).catch(refresh);
  return b;
}

function render() {
  const list = $("jobs");
  list.replaceChildren();
  $("empty").hidden = jobs.size > 0;
  for (const job of jobs.values()) {
    const li = document.createElement("li");
    li.dataset.gid = job.gid;
    li.dataset.status = job.status;
    const total = Number(job.totalLength), done = Number(job.completedLength), speed = Number(job.downloadSpeed);
    const path = job.files && job.files[0] ? job.files[0].path : "";
    const url = job.files && job.files[0] && job.files[0].uris[0] ? job.files[0].uris[0].uri : "";
    const name = document.createElement("div");
    name.className = "name";
    name.textContent = path.split("/").pop() || url;
    name.title = url;
    const bar = document.createElement("progress");
    bar.max = total > 0 ? total : 1;
    bar.value = total > 0 ? done : (job.status === "complete" ? 1 : 0);
    const facts = document.createElement("div");
    facts.className = "facts";
    const status = document.createElement("span");
    status.className = "status";
    // A failed download says its run's last words, which name the failure themselves.
    status.textContent = job.status === "error" && job.errorMessage ? job.errorMessage : texts["status_" + job.status];
    const amount = document.createElement("span");
    amount.textContent = size(done) + (total > 0 ? " / " + size(total) : "");
    facts.append(status, amount);
    if (job.status === "active") {
      const sp = document.createElement("span");
      sp.textContent = texts.speed + ": " + size(speed) + "/s";
      const left = document.createElement("span");
      left.textContent = texts.timeLeft + ": " + (speed > 0 && total > 0 ? duration((total - done) / speed) : "-");
      facts.append(sp, left);
    }
    const actions = document.createElement("div");
    actions.className = "actions";
    if (job.status === "active" || job.status === "waiting")
      actions.append(button("pause", () => call("aria2.pause", [job.gid])));
    if (job.status === "paused")
      actions.append(button("resume", () => call("aria2.unpause", [job.gid])));
    actions.append(button("remove", () =>
      ["complete", "error", "removed"].includes(job.status)
        ? call("aria2.removeDownloadResult", [job.gid])
        : call("aria2.remove", [job.gid])));
    li.append(name, facts, bar, actions);
    list.append(li);
  }
}

async function refresh() {
  try {
    const all = await call("system.multicall", [[
      { methodName: "aria2.tellActive", params: withToken([keys]) },
      { methodName: "aria2.tellWaiting", params: withToken([0, 1000, keys]) },
      { methodName: "aria2.tellStopped", params: withToken([0, 1000, keys]) },
    ]]);
    jobs.clear();
    for (const part of all) {
      if (!Array.isArray(part)) throw new Error(part.message);
      for (const job of part[0]) jobs.set(job.gid, job);
    }
    render();
    answered(null);
  } catch (err) {
    answered(err);
  }
}

// Once a second the running jobs' figures; the whole list on every notification.
async function tick() {
  if (!socket || socket.readyState !== WebSocket.OPEN) return;
  try {
    const active = await call("aria2.tellActive", [keys]);
    let changed = false;
    for (const job of active) {
      if (!jobs.has(job.gid)) changed = true;
      jobs.set(job.gid, job);
    }
    for (const job of jobs.values())
      if (job.status === "active" && !active.some((a) => a.gid === job.gid)) changed = true;
    if (changed) refresh(); else render();
  } catch (err) { /* shown by the next refresh */ }
}

async function loadLimits() {
  try {
    const o = await call("aria2.getGlobalOption");
    $("concurrent").value = o["max-concurrent-downloads"];
    $("overall").value = o["max-overall-download-limit"];
    answered(null);
  } catch (err) { answered(err); }
}

async function start() {
  texts = await fetch("strings.json").then((r) => r.json());
  for (const el of document.querySelectorAll("[data-text]")) el.textContent = texts[el.dataset.text];
  document.title = texts.title;
  $("secret").value = secret();
  $("connect").onsubmit = (e) => {
    e.preventDefault();
    sessionStorage.setItem("quillaby-secret", $("secret").value);
    refresh();
    loadLimits();
  };
  $("add").onsubmit = async (e) => {
    e.preventDefault();
    $("addError").textContent = "";
    const options = {};
    if ($("dir").value.trim()) options.dir = $("dir").value.trim();
    if ($("split").value) options.split = $("split").value;
    const urls = $("urls").value.split("\n").map((u) => u.trim()).filter((u) => u);
    const answers = await call("system.multicall", [urls.map((u) => ({ methodName: "aria2.addUri", params: withToken([[u], options]) }))])
      .catch((err) => [{ message: err.message }]);
    const failed = answers.filter((a) => !Array.isArray(a));
    $("addError").textContent = failed.map((a) => a.message).join("\n");
    if (!failed.length) $("urls").value = "";
    refresh();
  };
  $("limits").onsubmit = async (e) => {
    e.preventDefault();
    $("limitsError").textContent = "";
    try {
      await call("aria2.changeGlobalOption", [{
        "max-concurrent-downloads": $("concurrent").value,
        "max-overall-download-limit": $("overall").value || "0",
      }]);
      loadLimits();
    } catch (err) { $("limitsError").textContent = err.message; }
  };
  $("purge").onclick = () => call("aria2.purgeDownloadResult").then(refresh).catch(refresh);
  setState(false);
  connect();
  setInterval(tick, 1000);
}

start();
