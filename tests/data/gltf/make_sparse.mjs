// gltf-transform's sparse step with a ratio of 0.9: its command line keeps
// the default of 1/3, under which no position of a real mesh is sparse.
// node make_sparse.mjs IN OUT, run from a folder where @gltf-transform is installed.
import { NodeIO } from '@gltf-transform/core';
import { ALL_EXTENSIONS } from '@gltf-transform/extensions';
import { sparse } from '@gltf-transform/functions';

const [input, output] = process.argv.slice(2);
const io = new NodeIO().registerExtensions(ALL_EXTENSIONS);
const document = await io.read(input);
await document.transform(sparse({ ratio: 0.9 }));
await io.write(output, document);
