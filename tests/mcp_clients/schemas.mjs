// Checks each message the server sends against the published MCP schema of the session's
// revision (read from ../shared/mcp-spec/schema, or from $MCP_SPEC_SCHEMAS): the message's own
// envelope, and a result against the result type of the method it answers.
import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { dirname, join } from "node:path";
import { fileURLToPath } from "node:url";

const require = createRequire(import.meta.url);
const Ajv = require("ajv");
const Ajv2020 = require("ajv/dist/2020");

const here = dirname(fileURLToPath(import.meta.url));
const folder = process.env.MCP_SPEC_SCHEMAS || join(here, "..", "..", "..", "shared", "mcp-spec", "schema");

const RESULTS = {
  initialize: "InitializeResult",
  ping: "EmptyResult",
  "tools/list": "ListToolsResult",
  "tools/call": "CallToolResult",
  "server/discover": "DiscoverResult",
};
const NOTIFICATIONS = {
  "notifications/progress": "ProgressNotification",
  "notifications/subscriptions/acknowledged": "SubscriptionsAcknowledgedNotification",
};

const revisions = new Map();
function revision(name) {
  if (!revisions.has(name)) {
    const schema = JSON.parse(readFileSync(join(folder, `${name}.schema.json`), "utf8"));
    const Kind = schema.$schema?.includes("2020-12") ? Ajv2020 : Ajv;
    // Leniently compiled: the published schemas use keywords and formats strict mode refuses.
    const ajv = new Kind({ strict: false, allErrors: true, validateFormats: false });
    ajv.addSchema(schema, "mcp");
    const where = schema.$defs ? "$defs" : "definitions";
    const defined = new Set(Object.keys(schema[where]));
    const cache = new Map();
    revisions.set(name, (definition) => {
      if (!defined.has(definition)) return null;
      if (!cache.has(definition)) cache.set(definition, ajv.getSchema(`mcp#/${where}/${definition}`));
      return cache.get(definition);
    });
  }
  return revisions.get(name);
}

// The first definition of `names` the revision has.
function first(validators, names) {
  for (const name of names) {
    const validate = validators(name);
    if (validate) return [name, validate];
  }
  return [names.join("|"), null];
}

// Null when the message is what the revision allows, else what is wrong with it. `methods`
// maps each request id (as JSON) to the method the client sent under it.
export function messageFaults(name, message, methods) {
  let validators;
  try {
    validators = revision(name);
  } catch (error) {
    return `no schema for ${name}: ${error.message}`;
  }
  const faults = [];
  const against = (names, value) => {
    const [definition, validate] = first(validators, names);
    if (!validate) faults.push(`${name} has no ${definition}`);
    else if (!validate(value)) faults.push(`${definition}: ${Ajv.prototype.errorsText(validate.errors)}`);
  };
  if ("result" in message) {
    against(["JSONRPCResultResponse", "JSONRPCResponse"], message);
    const method = methods.get(JSON.stringify(message.id));
    if (!RESULTS[method]) faults.push(`a result for ${method ?? "no request"}`);
    else against([RESULTS[method]], message.result);
  } else if ("error" in message) {
    against(["JSONRPCErrorResponse", "JSONRPCError"], message);
  } else {
    against(["JSONRPCNotification"], message);
    against([NOTIFICATIONS[message.method] ?? "ServerNotification"], message);
  }
  return faults.length ? faults.join("; ") : null;
}
