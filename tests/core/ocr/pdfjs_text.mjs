// Prints a PDF's text as pdf.js's getTextContent gives it, a line for each item that
// ends one. Usage: node pdfjs_text.mjs <pdfjs-dist folder> <file.pdf>
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [dist, file] = process.argv.slice(2);
// pdf.js warns on standard output about the canvas it does not need for text.
console.log = () => {};
const pdfjs = await import(pathToFileURL(join(dist, "legacy", "build", "pdf.mjs")).href);
const doc = await pdfjs.getDocument({ data: new Uint8Array(readFileSync(file)), verbosity: 0 }).promise;
let out = "";
for (let n = 1; n <= doc.numPages; ++n) {
  const content = await (await doc.getPage(n)).getTextContent();
  for (const item of content.items) out += item.str + (item.hasEOL ? "\n" : "");
  out += "\n";
}
process.stdout.write(out);
