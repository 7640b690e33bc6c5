'use strict';
// An MCP server whose tools (tools.js) operate the desktop through one
// HandrelClient. A tool whose request fails answers a tool error (isError)
// whose text is the JSON {"error": {"code", "message"}}: the helper's own
// code and message, or the client's when the helper gave no answer, followed
// by a hint for the agent where one helps.

const { McpServer } = require('@modelcontextprotocol/sdk/server/mcp.js');
const { HandrelError } = require('../lib/errors');
const { TOOLS } = require('./tools');
const { version } = require('../package.json');

const HINTS = {
  stale_element: 'The number is stale: call observe_app (for "i") or find_elements (for "h") again and use the new numbers.',
  not_allowed: 'The number names an element of another application: observe or search the application of this pid first.',
  invalid_input: 'Check the arguments against the tool description.',
  helper_exited: 'The desktop helper ended and is started again with the next call; earlier numbers are gone: observe again.',
  helper_timeout: 'The desktop helper did not answer in time and was restarted; earlier numbers are gone: observe again.',
};

function toolError(error) {
  const content = [{ type: 'text', text: JSON.stringify({ error: { code: error.code, message: error.message } }) }];
  if (HINTS[error.code]) content.push({ type: 'text', text: HINTS[error.code] });
  return { isError: true, content };
}

// Builds the server over `client` (its lifetime is the caller's).
function createServer(client) {
  const server = new McpServer({ name: 'handrel', version });
  for (const tool of TOOLS) {
    server.registerTool(tool.name, { description: tool.description, inputSchema: tool.inputSchema }, async (args) => {
      try {
        return { content: await tool.run(client, args || {}) };
      } catch (error) {
        if (error instanceof HandrelError) return toolError(error);
        throw error;
      }
    });
  }
  return server;
}

module.exports = { createServer, toolError };
