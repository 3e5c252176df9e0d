// Drives `vellamora mcp` with real MCP clients: the TypeScript SDK client (v1), the SDK v2 client
// and the MCP Inspector's command line, against the stand-in app.
// Usage: node check.mjs linux|windows   (the Windows build runs under Wine; MCP_CHECK_TRACE=1
// prints every line the server sends)
import { spawnSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

import { Client as ClientV1 } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport as StdioV1 } from "@modelcontextprotocol/sdk/client/stdio.js";
import { Client as ClientV2 } from "@modelcontextprotocol/client";
import { StdioClientTransport as StdioV2 } from "@modelcontextprotocol/client/stdio";

import { messageFaults } from "./schemas.mjs";

const here = dirname(fileURLToPath(import.meta.url));
const root = join(here, "..", "..");
const build = process.argv[2] ?? "linux";
const windows = build === "windows";
const hostPath = (path) => (windows ? "Z:" + path.replaceAll("/", "\\") : path);
const sep = windows ? "\\" : "/";
const program = windows ? join(root, "build/windows/vellamora.exe") : join(root, "build/linux/vellamora");
const fakeApp = windows ? join(root, "build/windows/tests/fake_app/fake_app.exe") : join(root, "build/linux/tests/fake_app/fake_app");
const server = windows ? { command: "wine", args: [program, "mcp"] } : { command: program, args: ["mcp"] };

const MODERN = "2026-07-28";
const PROTOCOL_KEY = "io.modelcontextprotocol/protocolVersion";
const TOOL_NAMES = [
  "compress", "list_presets", "get_contract_schema", "validate_contract", "get_preset", "create_preset",
  "update_preset", "delete_preset", "set_default_preset", "list_watched_folders", "add_watched_folder",
  "update_watched_folder", "remove_watched_folder", "get_capabilities", "inspect_media", "get_history",
  "get_queue", "get_logs", "about", "clear_cache", "clear_history", "manage_queue", "cancel_compression",
];
// [readOnlyHint, destructiveHint, idempotentHint] of each tool; openWorldHint is false for all.
const READS = [true, false, true];
const HINTS = {
  compress: [false, true, false], list_presets: READS, get_contract_schema: READS, validate_contract: READS,
  get_preset: READS, create_preset: [false, true, false], update_preset: [false, true, false],
  delete_preset: [false, true, true], set_default_preset: [false, true, true], list_watched_folders: READS,
  add_watched_folder: [false, false, true], update_watched_folder: [false, true, true],
  remove_watched_folder: [false, true, true], get_capabilities: READS, inspect_media: READS, get_history: READS,
  get_queue: READS, get_logs: READS, about: READS, clear_cache: [false, true, true], clear_history: [false, true, true],
  manage_queue: [false, true, true], cancel_compression: [false, true, true],
};
// The tools whose annotations are not exactly their title and hints, in the client's own view.
function misannotated(tools) {
  return tools.filter((t) => {
    const [readOnlyHint, destructiveHint, idempotentHint] = HINTS[t.name] ?? [];
    return JSON.stringify(t.annotations) !== JSON.stringify({ title: t.title, readOnlyHint, destructiveHint,
                                                              idempotentHint, openWorldHint: false });
  }).map((t) => [t.name, t.annotations]);
}
const CAPABILITIES = { type: "capabilities", cpuThreads: 8, hardwareEncoders: ["h264"] };

// The information and maintenance tools: the stand-in app's reply to each request, and one
// call of each tool with valid arguments, answered with that reply and the exact request.
const SYSTEM_REPLIES = {
  getHistory: { type: "history", entries: [{ id: 1, originalPath: "a.mov" }], total: 1 },
  getQueue: { type: "queue", paused: false, items: [] },
  getLogs: { type: "logs", path: "app.log", lines: ["started"] },
  inspect: { type: "inspect", files: [{ video: { width: 1920 } }] },
  clearCache: { type: "cacheCleared" },
  clearHistory: { type: "historyCleared" },
  queueAction: { type: "queueAction", paused: true },
};
const systemRequests = () => Object.fromEntries(Object.entries(SYSTEM_REPLIES).map(([type, reply]) => [type, { reply }]));
async function callSystemTools(label, client, space) {
  const calls = [
    ["get_history", { limit: 5 }, { type: "getHistory", limit: 5 }],
    ["get_queue", {}, { type: "getQueue" }],
    ["get_logs", { tail: 0 }, { type: "getLogs", tail: 0 }],
    ["inspect_media", { inputs: space.inputs }, { type: "inspect", inputs: space.inputs }],
    ["clear_cache", {}, { type: "clearCache" }],
    ["clear_history", {}, { type: "clearHistory" }],
    ["manage_queue", { action: "pause" }, { type: "queueAction", action: "pause" }],
  ];
  for (const [name, args, request] of calls) {
    const result = await client.callTool({ name, arguments: args });
    const reply = SYSTEM_REPLIES[request.type];
    const asked = space.appMessages().filter((m) => m.type === request.type);
    check(`${label}: ${name} answers the app's reply`,
          result.isError === false && JSON.stringify(result.structuredContent) === JSON.stringify(reply) &&
          JSON.stringify(JSON.parse(result.content[0].text)) === JSON.stringify(reply) &&
          JSON.stringify(asked.at(-1)) === JSON.stringify(request), { result, asked });
  }
}

// Preset and contract tools: what the stand-in app answers them, and one call of each.
const PRESET_REPLIES = {
  getPreset: { reply: { type: "preset", preset: { id: "video", name: "Standard", mediaType: "video", contract: { name: "Standard" } } } },
  validateContract: { reply: { type: "validation", ok: true, contract: { mediaType: "video", name: "Fast" }, warnings: [] } },
  createPreset: { reply: { type: "created", preset: { id: "fast", name: "Fast", mediaType: "video" }, warnings: [] } },
  updatePreset: { reply: { type: "updated", preset: { id: "fast", name: "Fast", revision: 2 }, warnings: [] } },
  setDefaultPreset: { reply: { type: "defaultSet", mediaType: "video", presetId: "fast" } },
  deletePreset: { reply: { type: "deleted", mediaType: "video", deletedName: "Fast", warnings: [] } },
};
function addPresetAnswers(scenario) {
  Object.assign(scenario.requests, PRESET_REPLIES);
  scenario.settings.contractSchemas = { video: { type: "object", title: "Video contract" } };
  scenario.settings.contractCapabilities = { video: { cpuThreads: 8 } };
}
const PRESET_CALLS = [
  ["list_presets", { mediaType: "video" },
   (v) => v.presets?.length === 1 && v.presets[0].isDefault === true && v.presets[0].savesAutomatically === true],
  ["get_preset", { idOrName: "Standard", mediaType: "video" }, (v) => v.preset?.contract?.name === "Standard"],
  ["get_contract_schema", { mediaType: "video" },
   (v) => v.mediaType === "video" && v.schema?.title === "Video contract" && v.capabilities?.video?.cpuThreads === 8],
  ["validate_contract", { contract: { mediaType: "video", name: "Fast" }, mode: "preset", requireName: true },
   (v) => v.valid === true && v.contract?.name === "Fast" && !("ok" in v) && !("type" in v)],
  ["create_preset", { contract: { version: 1, mediaType: "video", name: "Fast" }, onConflict: "rename" },
   (v) => v.preset?.id === "fast" && !("type" in v)],
  ["update_preset", { idOrName: "Fast", patch: { video: { crf: 24 } }, mediaType: "video", ifRevision: 1 },
   (v) => v.preset?.revision === 2],
  ["set_default_preset", { idOrName: "Fast", mediaType: "video" }, (v) => v.presetId === "fast"],
  ["delete_preset", { idOrName: "Fast", mediaType: "video" }, (v) => v.deletedName === "Fast"],
];
async function callPresetTools(label, client, space) {
  for (const [name, args, answered] of PRESET_CALLS) {
    const result = await client.callTool({ name, arguments: args });
    const value = result.structuredContent ?? {};
    check(`${label}: ${name}`, result.isError === false && answered(value) &&
          JSON.stringify(JSON.parse(result.content[0].text)) === JSON.stringify(value), result);
  }
  const asked = space.appMessages().filter((m) => m.type in PRESET_REPLIES || m.type === "getSettings").map((m) => m.type);
  check(`${label}: the preset tools asked the app once each`, JSON.stringify(asked) === JSON.stringify(
    ["getSettings", "getPreset", "getSettings", "validateContract", "createPreset", "updatePreset", "setDefaultPreset",
     "deletePreset"]), asked);
}

let passed = 0;
let failed = 0;
function check(label, condition, detail) {
  if (condition) {
    passed += 1;
    console.log(`ok   ${label} [${build}]`);
  } else {
    failed += 1;
    console.log(`FAIL ${label} [${build}]${detail === undefined ? "" : ": " + JSON.stringify(detail).slice(0, 800)}`);
  }
}

// A folder, a pipe name and a stand-in app scenario of each client's own; the server starts the
// app itself, as it would start Vellamora.
function workspace(name) {
  const work = mkdtempSync(join(tmpdir(), `vellamora-mcp-${name}-`));
  for (const file of ["a.mov", "b.mov"]) writeFileSync(join(work, file), "video bytes");
  const item = (id, file) => ({ id, path: hostPath(join(work, file)), mediaType: "video" });
  const files = [item("f1", "a.mov"), item("f2", "b.mov")];
  const saved = (id, file) => ({
    send: { type: "file", item: { id, status: "done", savedPath: hostPath(join(work, file)), originalSize: 1000, outputSize: 400 } },
  });
  const scenario = {
    log: hostPath(join(work, "app.log")),
    // Outlives the server, so a client that waited for the app's end would be seen waiting.
    idleExitMs: 3000,
    settings: {
      presets: ["video", "image", "audio"].map((mediaType) => ({
        id: mediaType, name: "Standard", mediaType, isDefault: true, output: { saveLocation: "sameFolder" },
      })),
      output: { skipLargerOutputs: false, preserveFolderStructure: false, replaceOriginalFiles: false,
                useHardwareAcceleration: false, reachTargetSizesWithoutAcceleration: false },
    },
    requests: {
      getCapabilities: { reply: CAPABILITIES },
      ...systemRequests(),
      expand: { reply: { type: "expanded", files } },
      compress: [
        // Closer than the progress interval, so some rises go out together. The end waits:
        // a client may still be handling a notification when the answer comes in the same
        // read, and then drops it (the server sent it in time all the same).
        { lines: [{ send: { type: "accepted", jobId: "j1", files } }, { delayMs: 50 },
                  { send: { type: "progress", id: "f1", progress: 50 } }, { delayMs: 50 }, saved("f1", "a.mp4"), { delayMs: 50 },
                  { send: { type: "progress", id: "f2", progress: 50 } }, { delayMs: 50 }, saved("f2", "b.mp4"), { delayMs: 300 },
                  { send: { type: "done" } }] },
        // The client aborts on the first progress; the next comes only once its cancel is read,
        // so no progress of this job is on its way after the abort.
        { lines: [{ send: { type: "accepted", jobId: "j2", files } }, { waitFor: "cancel" },
                  { send: { type: "progress", id: "f1", progress: 10 } },
                  { send: { type: "file", item: { id: "f1", status: "cancelled" } } },
                  { send: { type: "file", item: { id: "f2", status: "cancelled" } } }, { send: { type: "done" } }] },
      ],
    },
  };
  addPresetAnswers(scenario);
  watchScenario(scenario, work);
  writeFileSync(join(work, "scenario.json"), JSON.stringify(scenario));
  const user = `mcp-${name}-${process.pid}`;
  const env = {
    ...process.env,
    USERNAME: user,
    XDG_RUNTIME_DIR: work,
    VELLAMORA_APP: hostPath(fakeApp),
    VELLAMORA_FAKE_APP_SCENARIO: hostPath(join(work, "scenario.json")),
  };
  const inputs = ["a.mov", "b.mov"].map((file) => hostPath(join(work, file)));
  const appLog = () => {
    try {
      return readFileSync(join(work, "app.log"), "utf8").split("\n").filter(Boolean).map((line) => JSON.parse(line));
    } catch {
      return [];
    }
  };
  const appMessages = () => appLog().filter((entry) => entry.message).map((entry) => entry.message);
  // Wine names the user after its session, so every run there shares one pipe name: the next
  // client must not meet this one's app.
  const appGone = () => until(() => !appLog().some((e) => e.event === "start") || appLog().some((e) => e.event === "exit"));
  return { work, env, inputs, appMessages, appGone };
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function until(done, ms = 30000) {
  const end = Date.now() + ms;
  while (!done() && Date.now() < end) await sleep(20);
  return done();
}

// `callTool` takes its request options second in v2, third (after a result schema) in v1.
// `era` is the era the client must end up in: "legacy" (the initialize handshake) or "modern".
async function driveSdk(label, Client, Transport, optionsAt, era = "legacy", clientOptions = undefined) {
  const space = workspace(label.replace(/\W+/g, ""));
  const transport = new Transport({ ...server, env: space.env, stderr: "pipe" });
  const stderr = [];
  const client = new Client({ name: "vellamora-test", version: "1.0.0" }, clientOptions);
  // Every line the server sends, also answers the client no longer waits for, from the first on.
  const seen = [];
  const sent = [];
  const sentIds = [];
  const clientErrors = [];
  const methods = new Map();
  const send = transport.send.bind(transport);
  transport.send = (message, options) => {
    sent.push(message);
    if (message.id !== undefined && message.method) methods.set(JSON.stringify(message.id), message.method);
    if (message.method === "tools/call") sentIds.push(message.id);
    return send(message, options);
  };
  // Each handler the clients set is wrapped; one that chains to the one before sees the same
  // message object, which is kept once.
  const observed = new WeakSet();
  let deliver;
  Object.defineProperty(transport, "onmessage", {
    configurable: true,
    get: () => deliver,
    set: (handler) => {
      deliver = handler && ((message, extra) => {
        if (typeof message === "object" && message !== null && !observed.has(message)) {
          observed.add(message);
          if (process.env.MCP_CHECK_TRACE) console.log("<-", Date.now() % 100000, JSON.stringify(message).slice(0, 160));
          seen.push(message);
        }
        return handler(message, extra);
      });
    },
  });
  try {
    await client.connect(transport);
    transport.stderr?.on("data", (chunk) => stderr.push(String(chunk)));
    client.onerror = (error) => clientErrors.push(error);
    const exited = new Promise((resolve) =>
      transport._process.once("exit", (code, signal) => resolve({ code, signal, at: Date.now() })));

    check(`${label}: initialize names the server`, client.getServerVersion()?.name === "vellamora", client.getServerVersion());

    const { tools } = await client.listTools();
    check(`${label}: lists the 23 tools`, JSON.stringify(tools.map((t) => t.name)) === JSON.stringify(TOOL_NAMES),
          tools.map((t) => t.name));
    check(`${label}: every tool carries its title and hints`, misannotated(tools).length === 0, misannotated(tools));

    const about = await client.callTool({ name: "about", arguments: {} });
    check(`${label}: about`, about.isError === false && about.structuredContent?.name === "Vellamora" &&
          JSON.parse(about.content[0].text).version === about.structuredContent.version, about);

    const capabilities = await client.callTool({ name: "get_capabilities", arguments: {} });
    check(`${label}: get_capabilities answers the app's reply`,
          capabilities.isError === false && JSON.stringify(capabilities.structuredContent) === JSON.stringify(CAPABILITIES), capabilities);
    await callSystemTools(label, client, space);

    await callPresetTools(label, client, space);

    await callWatchTools(label, client, space);

    const callTool = (params, options) =>
      optionsAt === 2 ? client.callTool(params, options) : client.callTool(params, undefined, options);
    const progress = [];
    const report = await callTool({ name: "compress", arguments: { inputs: space.inputs } },
                                  { onprogress: (p) => progress.push([p.progress, p.total]) });
    const answer = seen.findIndex((m) => m.id !== undefined && m.result?.structuredContent?.jobId === "j1");
    const notes = seen.slice(0, answer)
      .filter((m) => m.method === "notifications/progress" && m.params.message.startsWith("Job j1"))
      .map((m) => m.params);
    const notified = notes.map((p) => [p.progress, p.total]);
    // How many go out depends on the timing; the first, the last and the rise do not.
    check(`${label}: compress sends its progress before its answer`,
          notes.length >= 2 && notes[0].progress === 0 && notes[0].total === 2 &&
          notes[0].message === "Job j1: 0 of 2 files done" && notes.at(-1).progress === 2 && notes.at(-1).total === 2 &&
          notes.at(-1).message === "Job j1: 2 of 2 files done" &&
          notes.every((p, i) => i === 0 || p.progress > notes[i - 1].progress), notes);
    check(`${label}: the client hears the progress`, JSON.stringify(progress) === JSON.stringify(notified), progress);
    const files = report.structuredContent?.files ?? [];
    check(`${label}: compress answers the report`,
          report.isError === false && report.structuredContent?.status === "ok" && files.length === 2 &&
          files.every((f) => f.status === "saved"), report.structuredContent);
    const late = await client.callTool({ name: "cancel_compression", arguments: { jobId: "j1" } });
    check(`${label}: cancel_compression of an ended job says it was not cancelled`,
          late.isError === true && JSON.stringify(late.structuredContent) === '{"jobId":"j1","cancelled":false}', late);

    const abort = new AbortController();
    let firstProgress = false;
    let abortedId;
    let abortSeenAt = 0;
    const cancelled = callTool({ name: "compress", arguments: { inputs: space.inputs } }, {
      signal: abort.signal,
      onprogress: () => {
        if (!firstProgress) {
          firstProgress = true;
          abortedId = sentIds.at(-1);
          abortSeenAt = seen.length;
          abort.abort("enough");
        }
      },
    });
    const outcome = await cancelled.then(() => "answered", () => "aborted");
    check(`${label}: the client's abort ends its call`, outcome === "aborted", outcome);
    check(`${label}: the app was asked to cancel the job`,
          await until(() => space.appMessages().some((m) => m.type === "cancel")));
    // Once cancel_compression no longer reaches j2, its call has ended: a cancelled request is
    // answered with nothing, and no progress names it after the abort.
    let ended = false;
    for (let tries = 0; tries < 300 && !ended; tries++) {
      const probe = await client.callTool({ name: "cancel_compression", arguments: { jobId: "j2" } });
      ended = probe.structuredContent?.cancelled === false;
      if (!ended) await sleep(100);
    }
    check(`${label}: the aborted compress ends`, ended);
    const afterAbort = seen.slice(abortSeenAt);
    check(`${label}: the aborted compress gets no answer and no more progress`,
          !seen.some((m) => m.id === abortedId && ("result" in m || "error" in m)) &&
          !afterAbort.some((m) => m.method === "notifications/progress" && m.params.message.startsWith("Job j2")),
          seen.filter((m) => m.id === abortedId));
    check(`${label}: the client saw no protocol error`, clientErrors.length === 0, clientErrors.map(String));

    const started = Date.now();
    await client.close();
    const end = await Promise.race([exited, sleep(10000).then(() => ({ code: "still running", at: Date.now() }))]);
    const seconds = (end.at - started) / 1000;
    // The clients stop a server that outstays them with a signal; this one leaves by itself.
    check(`${label}: closing the client ends the server (${seconds.toFixed(2)} s)`, end.code === 0 && !end.signal, end);
    check(`${label}: nothing on standard error`, stderr.join("") === "", stderr.join(""));
    // The modern client may discover on a process of its own, but every request here names the era.
    const requests = sent.filter((m) => m.id !== undefined && m.method);
    const handshakes = requests.filter((m) => m.method === "initialize").length;
    const modernRequests = requests.filter((m) => m.params?._meta?.[PROTOCOL_KEY] === MODERN).length;
    check(`${label}: speaks the ${era} era (${requests.length} requests)`,
          era === "modern" ? handshakes === 0 && modernRequests === requests.length && requests.length > 20
                           : handshakes === 1 && modernRequests === 0,
          requests.slice(0, 3));
    const revision = era === "modern" ? MODERN : seen.find((m) => m.result?.protocolVersion)?.result.protocolVersion;
    const invalid = seen.map((m) => [m, messageFaults(revision, m, methods)]).filter(([, faults]) => faults);
    check(`${label}: every message the server sent validates against ${revision}'s schema (${seen.length})`,
          revision && seen.length > 0 && invalid.length === 0,
          invalid.slice(0, 2).map(([m, faults]) => [JSON.stringify(m).slice(0, 200), faults]));
  } catch (error) {
    check(`${label}: ran through`, false, String(error?.stack ?? error));
    await client.close().catch(() => {});
  } finally {
    await space.appGone();
    remove(space);
  }
}

// Watched-folder tools: a folder of the workspace, listed by the app's settings and changed by
// its replies.
function watchedFolder(work) {
  return { id: "w1", path: hostPath(join(work, "Watched")), isEnabled: true, presetIds: { video: "video" } };
}

function watchScenario(scenario, work) {
  mkdirSync(join(work, "Watched"));
  const folder = watchedFolder(work);
  scenario.settings.watchedFolders = [folder];
  Object.assign(scenario.requests, {
    addWatchedFolder: { reply: { type: "watchedFolderAdded", folderId: "w1", added: true, watchedFolders: [folder] } },
    updateWatchedFolder: { reply: { type: "watchedFolderUpdated", folderId: "w1", updated: true,
                                    watchedFolders: [{ ...folder, isEnabled: false }] } },
    removeWatchedFolder: { reply: { type: "watchedFolderRemoved", folderId: "w1", removed: true, watchedFolders: [] } },
  });
}

async function callWatchTools(label, client, space) {
  const path = watchedFolder(space.work).path;
  const listed = await client.callTool({ name: "list_watched_folders", arguments: {} });
  check(`${label}: list_watched_folders`, listed.isError === false &&
        JSON.stringify(listed.structuredContent?.watchedFolders?.map((f) => [f.id, f.path, f.isWatched])) ===
        JSON.stringify([["w1", path, true]]), listed);
  const added = await client.callTool({ name: "add_watched_folder",
                                        arguments: { path, enabled: true, videoPreset: "Standard" } });
  check(`${label}: add_watched_folder`, added.isError === false && added.structuredContent?.added === true &&
        added.structuredContent.folder?.path === path, added);
  const updated = await client.callTool({ name: "update_watched_folder", arguments: { id: "w1", enabled: false } });
  check(`${label}: update_watched_folder`, updated.isError === false && updated.structuredContent?.updated === true &&
        updated.structuredContent.folder?.isEnabled === false, updated);
  const removed = await client.callTool({ name: "remove_watched_folder", arguments: { path } });
  check(`${label}: remove_watched_folder`, removed.isError === false && removed.structuredContent?.removed === true &&
        removed.structuredContent.watchedFolders?.length === 0, removed);
  const asked = space.appMessages().filter((m) => /WatchedFolder$/.test(m.type));
  check(`${label}: the app got each change`, JSON.stringify(asked) === JSON.stringify([
    { type: "addWatchedFolder", path, isEnabled: true, presetIds: { video: "video" } },
    { type: "updateWatchedFolder", id: "w1", path: null, isEnabled: false, presetIds: null },
    { type: "removeWatchedFolder", id: null, path },
  ]), asked);
}

function remove(space) {
  rmSync(space.work, { recursive: true, force: true });
}

function driveInspector() {
  const space = workspace("inspector");
  const launcher = join(here, "node_modules/@modelcontextprotocol/inspector/clients/launcher/build/index.js");
  const envArgs = Object.entries(space.env).filter(([key]) => /^(USERNAME|XDG_RUNTIME_DIR)$|^(VELLAMORA_|WINE)/.test(key))
    .flatMap(([key, value]) => ["-e", `${key}=${value}`]);
  const run = (...method) => {
    const result = spawnSync(process.execPath,
                             [launcher, "--cli", ...envArgs, server.command, ...server.args, ...method],
                             // Its catalogue file stays in the case's folder.
                             { env: { ...space.env, HOME: space.work, MCP_CATALOG_PATH: join(space.work, "catalog.json") },
                               encoding: "utf8", timeout: 120000 });
    try {
      return JSON.parse(result.stdout);
    } catch {
      return { stdout: result.stdout, stderr: result.stderr, status: result.status };
    }
  };
  const listed = run("--method", "tools/list");
  check("inspector --cli: lists the 23 tools",
        JSON.stringify((listed.tools ?? []).map((t) => t.name)) === JSON.stringify(TOOL_NAMES), listed);
  check("inspector --cli: every tool carries its title and hints",
        misannotated(listed.tools ?? []).length === 0, misannotated(listed.tools ?? []));
  const about = run("--method", "tools/call", "--tool-name", "about");
  check("inspector --cli: calls about", about.isError === false && about.structuredContent?.name === "Vellamora", about);
  remove(space);
}

await driveSdk("sdk 1.32.3", ClientV1, StdioV1, 3);
await driveSdk("client 2.6.0", ClientV2, StdioV2, 2);
await driveSdk("client 2.6.0 pinned to 2026-07-28", ClientV2, StdioV2, 2, "modern",
               { versionNegotiation: { mode: { pin: MODERN } } });
await driveSdk("client 2.6.0 auto", ClientV2, StdioV2, 2, "modern", { versionNegotiation: { mode: "auto" } });
driveInspector();
console.log(`mcp clients: ${passed} passed, ${failed} failed`);
process.exit(failed ? 1 : 0);
