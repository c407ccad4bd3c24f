// Runs the Khronos glTF validator on each file named and prints its report
// as JSON, one object per line: {"file", "errors", "warnings", "infos",
// "hints", "messages"}. External resources (buffers and images beside a
// .gltf) are read from the file's folder. Exit status 0 when every file was
// read, whatever the report says; the tests judge the counts.
import { readFile } from 'node:fs/promises';
import path from 'node:path';
import { createRequire } from 'node:module';

const require = createRequire(path.join(process.env.CME_VALIDATOR_DIR ?? process.cwd(), 'x.js'));
const validator = require('gltf-validator');

for (const file of process.argv.slice(2)) {
  const data = new Uint8Array(await readFile(file));
  const report = await validator.validateBytes(data, {
    uri: path.basename(file),
    maxIssues: 0,
    externalResourceFunction: (uri) =>
      readFile(path.join(path.dirname(file), decodeURIComponent(uri))).then((b) => new Uint8Array(b)),
  });
  const issues = report.issues;
  console.log(JSON.stringify({
    file,
    errors: issues.numErrors,
    warnings: issues.numWarnings,
    infos: issues.numInfos,
    hints: issues.numHints,
    messages: issues.messages.map((m) => `${m.severity} ${m.code} ${m.pointer ?? ''} ${m.message}`),
  }));
}
