'use strict';
// Compiles the input schema of every tool in the MCP catalogue with Ajv, as draft-07 and as
// 2020-12, in strict mode, and checks that a few argument sets pass or fail as they should;
// checks every tool's annotations, and validates the tools/list result against the
// ListToolsResult of each MCP revision the server negotiates that knows annotations (the
// revisions' schemas are read from ../shared/mcp-spec/schema, or from $MCP_SPEC_SCHEMAS).
// Usage: node check.js <program that prints the catalogue> [its arguments...]
// Ends with the line "N passed, N failed"; exits 1 when anything failed.

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const Ajv = require('ajv');
const Ajv2020 = require('ajv/dist/2020');

let passed = 0;
let failed = 0;

function pass() {
  passed += 1;
}

function fail(what, why) {
  failed += 1;
  console.log(`FAIL ${what}: ${why}`);
}

function finish() {
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed === 0 ? 0 : 1);
}

function readCatalogue(command) {
  const output = execFileSync(command[0], command.slice(1), {
    encoding: 'utf8',
    stdio: ['ignore', 'pipe', 'inherit'],
    maxBuffer: 16 * 1024 * 1024,
  });
  const catalogue = JSON.parse(output);
  if (!Array.isArray(catalogue) || catalogue.length === 0) {
    throw new Error('the program did not print a non-empty JSON array');
  }
  return catalogue;
}

// Strict mode throws on what it rejects outright and only warns on some of the rest; a warning
// counts as a rejection too, so no schema passes by leaning on a lenient reading.
function compileStrict(Kind, schema) {
  const findings = [];
  const ajv = new Kind({
    strict: true,
    allErrors: true,
    logger: {
      log() {},
      warn(...message) {
        findings.push(message.join(' '));
      },
      error(...message) {
        findings.push(message.join(' '));
      },
    },
  });
  let validate = null;
  try {
    validate = ajv.compile(schema);
  } catch (error) {
    findings.push(error.message);
  }
  return findings.length === 0 ? { validate, findings } : { validate: null, findings };
}

const modes = [
  ['draft-07', Ajv],
  ['2020-12', Ajv2020],
];

// Argument sets whose outcome the schemas decide; [tool, arguments, valid].
const argumentCases = [
  ['compress', { inputs: ['/media/clip.mov'] }, true],
  ['compress', { inputs: ['/media/clip.mov'], cpuThreads: 0, dryRun: true, videoContract: {} }, true],
  ['compress', { inputs: [] }, false],
  ['compress', {}, false],
  ['compress', { inputs: ['/media/clip.mov'], cpuThreads: -1 }, false],
  ['compress', { inputs: ['/media/clip.mov'], cpuThreads: 1.5 }, false],
  ['compress', { inputs: [7] }, false],
  ['compress', { inputs: ['/media/clip.mov'], videoContract: 'fast' }, false],
  ['get_contract_schema', { mediaType: 'audio' }, true],
  ['get_contract_schema', { mediaType: 'Video' }, false],
  ['get_contract_schema', {}, false],
  ['update_preset', { idOrName: 'Small', patch: {}, ifRevision: -3 }, true],
  ['update_preset', { idOrName: 'Small' }, false],
  ['set_default_preset', { idOrName: 'standard', mediaType: 'image' }, true],
  ['set_default_preset', { idOrName: 'standard' }, false],
  ['update_watched_folder', { id: 'a1' }, true],
  ['update_watched_folder', { path: '/watched' }, true],
  ['update_watched_folder', { id: 'a1', path: '/watched', enabled: false }, true],
  // Naming the folder is the tools' own check, not the schema's.
  ['update_watched_folder', { enabled: true }, true],
  ['remove_watched_folder', {}, true],
  ['get_history', { limit: 0 }, false],
  ['get_logs', { tail: 0 }, true],
  ['get_queue', {}, true],
  ['manage_queue', { action: 'cancel' }, true],
  ['manage_queue', { action: 'stop' }, false],
  ['cancel_compression', { jobId: 'job-1' }, true],
  ['cancel_compression', {}, false],
];

const ANNOTATION_KEYS = ['title', 'readOnlyHint', 'destructiveHint', 'idempotentHint', 'openWorldHint'];

// Each tool's annotations: its title again, then the four hints as booleans, in this order.
function checkAnnotations(catalogue) {
  for (const tool of catalogue) {
    const what = `annotations of ${tool && tool.name}`;
    const annotations = tool && tool.annotations;
    const keys = Object.keys(tool || {});
    if (keys.indexOf('annotations') !== 3 || keys.indexOf('inputSchema') !== 4) {
      fail(what, `the tool's keys are ${JSON.stringify(keys)}`);
    } else if (JSON.stringify(Object.keys(annotations || {})) !== JSON.stringify(ANNOTATION_KEYS)) {
      fail(what, `keys ${JSON.stringify(Object.keys(annotations || {}))}`);
    } else if (annotations.title !== tool.title) {
      fail(what, `title ${JSON.stringify(annotations.title)} is not the tool's ${JSON.stringify(tool.title)}`);
    } else if (!ANNOTATION_KEYS.slice(1).every((key) => typeof annotations[key] === 'boolean')) {
      fail(what, `hints that are not booleans: ${JSON.stringify(annotations)}`);
    } else if (annotations.openWorldHint !== false || (annotations.readOnlyHint && annotations.destructiveHint)) {
      fail(what, `hints that contradict each other or the local app: ${JSON.stringify(annotations)}`);
    } else {
      pass();
    }
  }
}

function schemaFolder() {
  return process.env.MCP_SPEC_SCHEMAS || path.join(__dirname, '..', '..', '..', 'shared', 'mcp-spec', 'schema');
}

// The revision's own schema of `definition`, compiled leniently: the published schemas use
// keywords and formats that strict mode would refuse, and only what they say of a message counts.
function revisionValidator(revision, definition) {
  const file = path.join(schemaFolder(), `${revision}.schema.json`);
  const schema = JSON.parse(fs.readFileSync(file, 'utf8'));
  const Kind = schema.$schema && schema.$schema.includes('2020-12') ? Ajv2020 : Ajv;
  const ajv = new Kind({ strict: false, allErrors: true, validateFormats: false });
  ajv.addSchema(schema, 'mcp');
  const where = schema.$defs ? '$defs' : 'definitions';
  const validate = ajv.getSchema(`mcp#/${where}/${definition}`);
  if (!validate) throw new Error(`${file} has no ${definition}`);
  return validate;
}

// The legacy revisions the server negotiates from the first that has tool annotations on (the
// modern result, wrapped, is checked as the real clients receive it, in tests/mcp_clients).
const LIST_TOOLS_REVISIONS = ['2025-03-26', '2025-06-18', '2025-11-25'];

function checkListToolsResult(catalogue) {
  const result = { tools: catalogue };
  for (const revision of LIST_TOOLS_REVISIONS) {
    const what = `tools/list result as ${revision}'s ListToolsResult`;
    try {
      const validate = revisionValidator(revision, 'ListToolsResult');
      if (validate(result)) {
        pass();
      } else {
        fail(what, Ajv.prototype.errorsText(validate.errors));
      }
    } catch (error) {
      fail(what, error.message);
    }
  }
}

function main() {
  const command = process.argv.slice(2);
  if (command.length === 0) {
    console.log('usage: node check.js <program that prints the catalogue> [its arguments...]');
    fail('catalogue', 'no program given');
    finish();
  }
  let catalogue;
  try {
    catalogue = readCatalogue(command);
    pass();
  } catch (error) {
    fail('catalogue', error.message);
    finish();
  }

  checkAnnotations(catalogue);
  checkListToolsResult(catalogue);

  for (const [mode, Kind] of modes) {
    const compiled = new Map();
    for (const tool of catalogue) {
      const what = `${mode} ${tool && tool.name}`;
      const { validate, findings } = compileStrict(Kind, (tool || {}).inputSchema);
      if (validate) {
        compiled.set(tool.name, validate);
        pass();
      } else {
        fail(what, findings.join('; '));
      }
    }
    for (const [name, args, valid] of argumentCases) {
      const what = `${mode} ${name} ${JSON.stringify(args)}`;
      const validate = compiled.get(name);
      if (!validate) {
        fail(what, 'no compiled schema for this tool');
      } else if (validate(args) !== valid) {
        fail(what, valid ? `rejected: ${Ajv.prototype.errorsText(validate.errors)}` : 'accepted');
      } else {
        pass();
      }
    }
  }
  finish();
}

main();
