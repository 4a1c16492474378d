import { test, expectEqual, openHarness, openEditor, freezeClock, waitInPage } from "./support/registry.mjs";

test("describeError: codes, parameters, patterns and plain texts", async ({ page, url }) => {
  await openHarness(page, url);
  const cases = [
    ["#no-recording", "There is nothing recorded yet."],
    [
      '#disk-low {"minutes": 12, "free": "3.1 GB"}',
      "Your disk was low on space when recording started, about 12 minutes fit (3.1 GB free). TARNO stops automatically before the disk fills.",
    ],
    ["#mp4-codec-unavailable hevc", "This PC cannot encode {codec} video, so that option is unavailable here."],
    ["#made-up-code", "Unexpected error: #made-up-code"],
    ["# made-up", "Unexpected error: # made-up"],
    ["#", "#"],
    ["#   ", "#   "],
    [
      "Low disk: about 12 min fits (3.5 GB free)",
      "Your disk was low on space when recording started, about 12 minutes fit (3.5 GB free). TARNO stops automatically before the disk fills.",
    ],
    ["engine failed to start: no display", "engine failed to start: no display"],
    ["", "Unexpected error: "],
    ["ENGINE-STARTING", "Still starting up. One moment…"],
    ["Open failed: Permission denied (os error 13)", "The system blocked that folder. Pick another one."],
    ["nothing recorded in this take", "There is nothing recorded yet."],
    ["the file was nothing recorded", "the file was nothing recorded"],
    ["#engine-failed", "The engine did not start. Restart TARNO and try again."],
    // A file that could not be saved: its name, and the cause in words.
    ['#file-not-saved {"cause":"no-space","path":"/home/u/Videos/talk.mp4"}', "Couldn't save talk.mp4: there is no space left on the disk."],
    ['#file-not-saved {"cause":"no-permission","path":"/srv/out/a.gif"}', "Couldn't save a.gif: you don't have permission to write to /srv/out."],
    ['#file-not-saved {"cause":"folder-gone","path":"/home/u/gone/talk.srt"}', "Couldn't save talk.srt: the folder /home/u/gone no longer exists."],
    ['#file-not-saved {"cause":"read-only-file","path":"/home/u/talk.srt"}', "Couldn't save talk.srt: the file is read-only."],
    ['#file-not-saved {"cause":"read-only-disk","path":"/media/cd/x.mp4"}', "Couldn't save x.mp4: /media/cd is on a read-only disk."],
    [
      '#project-not-saved {"detail":"create /t/project.json.tmp: No space left on device (os error 28)"}',
      "The recording is open, but its project file could not be written, so save the project before you quit (create /t/project.json.tmp: No space left on device (os error 28)).",
    ],
    [
      '#input-not-recorded {"detail":"input recording unavailable: the X server has no RECORD extension"}',
      "Pointer and keys were not recorded: input recording unavailable: the X server has no RECORD extension. Clicks, keys and automatic zooms are missing from this take.",
    ],
  ];
  const got = await page.evaluate((inputs) => inputs.map((t) => T.describeError(t, T.translate)), cases.map((c) => c[0]));
  cases.forEach(([input, want], i) => expectEqual(got[i], want, JSON.stringify(input)));
  const objects = await page.evaluate(() => [
    T.describeError(new Error("#no-recording"), T.translate),
    T.describeError({ message: "#job-cancelled" }, T.translate),
    T.describeError(42, T.translate),
    T.describeError(null, T.translate),
  ]);
  expectEqual(objects, ["There is nothing recorded yet.", "Cancelled.", "42", "Unexpected error: "], "non-text failures");
  // A failed export or save: the file's sentence stands alone, any other failure is prefixed.
  const lines = await page.evaluate(() => [
    T.failureLine(new Error('#file-not-saved {"cause":"no-space","path":"/a/b.gif"}'), T.translate, "status.exportFailed"),
    T.failureLine("#gpu-unavailable", T.translate, "status.exportFailed").slice(0, 15),
  ]);
  expectEqual(lines, ["Couldn't save b.gif: there is no space left on the disk.", "Export failed: "], "failure lines");
});

test("parseErrorCode and isCancellation", async ({ page, url }) => {
  await openHarness(page, url);
  const got = await page.evaluate(() => ({
    parsed: [
      T.parseErrorCode('#disk-low {"minutes":3}'),
      T.parseErrorCode("#x [1,2]"),
      T.parseErrorCode("#x 5"),
      T.parseErrorCode("#x   "),
      T.parseErrorCode("plain"),
      T.parseErrorCode("#"),
    ],
    cancel: ["export canceled", "Cancelled.", "#job-cancelled", "#no-recording", "CANCELLLED", "cancel", "#job-cancelled-not"].map(
      T.isCancellation,
    ),
  }));
  expectEqual(
    got.parsed,
    [
      { code: "disk-low", params: { minutes: 3 } },
      { code: "x", params: { detail: "[1,2]" } },
      { code: "x", params: { detail: "5" } },
      { code: "x", params: {} },
      null,
      null,
    ],
    "parsed",
  );
  expectEqual(got.cancel, [true, true, true, false, true, false, false], "cancellations");
});

test("command client: simulated calls answer copies, unknown commands fail, events follow the simulation", async ({ page, url }) => {
  await openHarness(page, url, "harness", "?mock");
  const got = await page.evaluate(async () => {
    const warnings = [];
    const warn = console.warn;
    console.warn = (m) => warnings.push(String(m));
    const first = await T.invokeCommand("preview_port");
    first.port = 99;
    const second = await T.invokeCommand("preview_port", {});
    let failure = null;
    try {
      await T.invokeCommand("no_such_command", {});
    } catch (e) {
      failure = e instanceof Error ? e.message : `not an Error: ${e}`;
    }
    console.warn = warn;
    let hotkeys = 0;
    const off = await T.listenEvent("stop-hotkey", () => hotkeys++);
    const press = (init) => window.dispatchEvent(new KeyboardEvent("keydown", init));
    press({ code: "KeyX", ctrlKey: true, shiftKey: true });
    press({ code: "KeyX", ctrlKey: true });
    off();
    press({ code: "KeyX", ctrlKey: true, shiftKey: true });
    let plays = 0;
    const offPlay = await T.listenEvent("tp://play", () => plays++);
    offPlay();
    return {
      simulated: T.simulated,
      second,
      failure,
      warned: warnings.some((w) => w.includes("no_such_command")),
      hotkeys,
      plays,
      save: [await T.saveDialog({ defaultPath: "clip.gif" }), await T.saveDialog({})],
      open: [await T.openDialog({ filters: [{ name: "Pictures", extensions: ["png"] }] }), await T.openDialog({})],
      confirm: await T.confirmDialog("Sure?", "Title"),
      update: await T.checkForUpdate(),
    };
  });
  expectEqual(got.simulated, true, "simulated");
  expectEqual(got.second, { port: 0, token: "mock" }, "answer not shared with the caller");
  expectEqual(got.failure, "mock: unknown command no_such_command", "unknown command");
  expectEqual(got.warned, true, "warning logged");
  expectEqual(got.hotkeys, 1, "Ctrl+Shift+X fires stop-hotkey until unsubscribed");
  expectEqual(got.plays, 0, "tp://play never fires");
  expectEqual(got.save, ["/home/demo/Videos/clip.gif", "untitled.gif"], "save dialog");
  expectEqual(got.open, ["/home/demo/Pictures/Mountains at dawn.jpg", "/home/demo/Videos/Demo Take.tarno"], "open dialog");
  expectEqual([got.confirm, got.update], [true, null], "confirm and update");
});

test("command client: with `mock` the desktop bridge is never touched; without it the bridge carries calls", async ({ page, url }) => {
  const install = () => {
    window.__bridgeCalls = [];
    window.__TARNO__ = {
      invoke: async (cmd, args) => {
        window.__bridgeCalls.push([cmd, args]);
        if (cmd === "fail") throw "#no-recording";
        return { from: "bridge", cmd };
      },
      listen: async (event, handler) => {
        window.__emit = handler;
        return 7;
      },
      unlisten: (event, id) => window.__bridgeCalls.push(["unlisten", event, id]),
    };
  };
  await page.addInitScript(install);
  await openHarness(page, url, "harness", "?mock");
  const mocked = await page.evaluate(async () => [T.simulated, await T.invokeCommand("preview_port"), window.__bridgeCalls.length]);
  expectEqual(mocked, [true, { port: 0, token: "mock" }, 0], "mock switch");

  await openHarness(page, url);
  const real = await page.evaluate(async () => {
    const answer = await T.invokeCommand("clip_state");
    let failure;
    try {
      await T.invokeCommand("fail", { a: 1 });
    } catch (e) {
      failure = e;
    }
    const seen = [];
    const off = await T.listenEvent("export-progress", (p) => seen.push(p));
    window.__emit({ done: 1, total: 2 });
    off();
    await T.revealInFolder("/tmp/a.gif");
    return { simulated: T.simulated, answer, failure, seen, calls: window.__bridgeCalls };
  });
  expectEqual(real.simulated, false, "bridge present");
  expectEqual(real.answer, { from: "bridge", cmd: "clip_state" }, "answer passed through");
  expectEqual(real.failure, "#no-recording", "rejection passed through unchanged");
  expectEqual(real.seen, [{ done: 1, total: 2 }], "event payload");
  expectEqual(
    real.calls,
    [
      ["clip_state", {}],
      ["fail", { a: 1 }],
      ["unlisten", "export-progress", 7],
      ["plugin:opener|reveal_item_in_dir", { paths: ["/tmp/a.gif"] }],
    ],
    "bridge calls",
  );
});

test("reportQuietly: a dropped failure goes to the program's log once, and a failing log never throws", async ({ page, url }) => {
  await page.addInitScript(() => {
    window.__logged = [];
    window.__TARNO__ = {
      invoke: (cmd, args) => {
        if (window.__brokenLog) throw new Error("the bridge is gone");
        window.__logged.push([cmd, args]);
        return Promise.reject(new Error("the log is full"));
      },
      listen: async () => 1,
      unlisten: () => {},
    };
  });
  await openHarness(page, url);
  const real = await page.evaluate(async () => {
    T.reportQuietly("thumbnails", new Error("engine-starting"));
    T.reportQuietly("thumbnails", new Error("engine-starting"));
    await Promise.reject("#no-recording").catch(T.quietly("thumbnails"));
    T.reportQuietly("seek", 42);
    window.__brokenLog = true;
    T.reportQuietly("close", new Error("refused"));
    await new Promise((r) => setTimeout(r, 0));
    return window.__logged;
  });
  expectEqual(
    real,
    [
      ["log_page_failure", { where: "thumbnails", error: "engine-starting" }],
      ["log_page_failure", { where: "thumbnails", error: "#no-recording" }],
      ["log_page_failure", { where: "seek", error: "42" }],
    ],
    "one log call for each new failure; a refused or broken log is swallowed",
  );

  // A simulated page writes the line to its console; the editor's own dropped failures take this way.
  const warnings = [];
  page.on("console", (m) => m.type() === "warning" && warnings.push(m.text()));
  await openEditor(page, url);
  await page.evaluate(() => {
    T.sim.simulationHooks.answer("thumbnails", () => {
      throw new Error("the frame store is gone");
    });
    E.take.requestFilmStrip();
  });
  const end = Date.now() + 5000;
  while (!warnings.includes("thumbnails: the frame store is gone") && Date.now() < end) await new Promise((r) => setTimeout(r, 20));
  expectEqual(warnings.filter((w) => w.startsWith("thumbnails:")), ["thumbnails: the frame store is gone"], "the film strip's failure, on the console");
});

test("connectEngine: retries every 150 ms while starting, stops at once on a start failure", async ({ page, url }) => {
  await page.clock.install();
  await openHarness(page, url, "harness", "?mock");
  await freezeClock(page);
  const start = (answers) =>
    page.evaluate((answers) => {
      window.run = { calls: 0, ready: null, statuses: [], done: false };
      const pick = new Function("n", `return (${answers})(n)`);
      T.sim.simulationHooks.answer("preview_port", () => {
        const a = pick(run.calls++);
        if (typeof a === "string") throw new Error(a);
        return a;
      });
      T.connectEngine({ onReady: (a) => (run.ready = a), onStatus: (k, p) => run.statuses.push([k, p]) }).then(() => (run.done = true));
    }, String(answers));
  const state = () => page.evaluate(() => ({ ...window.run }));

  await start((n) => (n < 10 ? "engine-starting" : { port: 5, token: "t" }));
  await waitInPage(page, () => window.run.calls === 1);
  await page.clock.runFor(1499);
  expectEqual([(await state()).calls, (await state()).ready], [10, null], "ten answers of engine-starting in 1.5 s");
  await page.clock.runFor(1);
  await waitInPage(page, () => window.run.done);
  const slow = await state();
  expectEqual([slow.calls, slow.ready, slow.statuses], [11, { port: 5, token: "t" }, [["status.ready", {}]]], "ready at the eleventh call");

  await start(() => "engine failed to start: no GPU");
  await waitInPage(page, () => window.run.done);
  const broken = await state();
  expectEqual([broken.calls, broken.ready, broken.statuses], [1, null, [["status.engineError", { error: "engine failed to start: no GPU" }]]], "failed start");
});
