// Runs the Khronos glTF validator on each file named and prints one JSON line
// per file: {"file", "errors", "warnings", "issues": {CODE: count}} where
// issues holds the codes of errors (severity 0) and warnings (1).
// Exit status 0 when every file could be read, 1 otherwise.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

async function validate(file) {
  const bytes = new Uint8Array(fs.readFileSync(file));
  const report = await validator.validateBytes(bytes, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      new Promise((resolve, reject) => {
        const resource = path.resolve(path.dirname(file), decodeURIComponent(uri));
        fs.readFile(resource, (error, data) => (error ? reject(error.toString()) : resolve(new Uint8Array(data))));
      }),
  });
  const issues = {};
  for (const message of report.issues.messages) {
    if (message.severity <= 1)
      issues[message.code] = (issues[message.code] || 0) + 1;
  }
  return {file, errors: report.issues.numErrors, warnings: report.issues.numWarnings, issues};
}

(async () => {
  let status = 0;
  for (const file of process.argv.slice(2)) {
    try {
      console.log(JSON.stringify(await validate(file)));
    } catch (error) {
      console.log(JSON.stringify({file, failed: String(error)}));
      status = 1;
    }
  }
  process.exit(status);
})();
