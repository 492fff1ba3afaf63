#!/usr/bin/env bash
# Makes the glTF fixtures in this folder: a small scene built and exported by
# Blender, headless (scene.glb, separate/scene.gltf with its .bin and image,
# embedded.gltf), and copies of scene.glb transformed by gltf-transform
# (quantize.glb, draco.glb, meshopt.glb, sparse.glb). Run by hand when the
# scene should change; the tests use the committed files. Needs Debian's
# blender and python3-numpy, node and npm.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

FIXTURE_DIR=$here blender --background --factory-startup --python "$here/make_fixtures.py" >"$work/blender.log" 2>&1 ||
  { cat "$work/blender.log"; exit 1; }
rm -f "$here/checker.png"  # the image lives beside the separate export only

cp "$here/make_sparse.mjs" "$work/"
cd "$work"
npm init -y >/dev/null
npm install --no-audit --no-fund --silent @gltf-transform/cli@4.5.1 @gltf-transform/core@4.5.1 \
  @gltf-transform/extensions@4.5.1 @gltf-transform/functions@4.5.1
for step in quantize draco meshopt; do
  npx gltf-transform "$step" "$here/scene.glb" "$here/$step.glb"
done
node make_sparse.mjs "$here/scene.glb" "$here/sparse.glb"
