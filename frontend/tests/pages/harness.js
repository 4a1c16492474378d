// Exposes the shared modules to the page tests.
import * as brand from "../../src/shared/brand.js";
import * as errors from "../../src/shared/errors.js";
import * as commands from "../../src/shared/commands.js";
import * as settings from "../../src/shared/settings.js";
import * as i18n from "../../src/shared/i18n.js";
import * as sim from "../../src/shared/sim/core.js";
import * as utils from "../../src/shared/utils.js";
import * as preview from "../../src/shared/preview.js";
import * as previewSim from "../../src/shared/sim/preview.js";
import * as picture from "../../src/shared/sim/picture.js";
import * as prompter from "../../src/teleprompter/prompter.js";

window.T = { ...brand, ...errors, ...commands, ...settings, ...i18n, sim, utils, ...preview, ...previewSim, picture, prompter };
