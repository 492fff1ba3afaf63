# Builds the glTF test scene in Blender and exports it three ways. Run by
# make_fixtures.sh as: blender --background --factory-startup --python-expr ...
import math
import os
import sys

import bpy

out = os.environ["FIXTURE_DIR"]

bpy.ops.wm.read_factory_settings(use_empty=True)
scene = bpy.context.scene


def deg(x, y, z):
    return (math.radians(x), math.radians(y), math.radians(z))


def box_mesh(name, sx, sy, sz):
    mesh = bpy.data.meshes.new(name)
    corners = [(x * sx, y * sy, z * sz) for x in (-1, 1) for y in (-1, 1) for z in (-1, 1)]
    faces = [(0, 1, 3, 2), (4, 6, 7, 5), (0, 4, 5, 1), (2, 3, 7, 6), (0, 2, 6, 4), (1, 5, 7, 3)]
    mesh.from_pydata(corners, [], faces)
    mesh.uv_layers.new()
    mesh.update()
    return mesh


def link(obj, parent=None):
    scene.collection.objects.link(obj)
    if parent is not None:
        obj.parent = parent
    return obj


# A small texture, so that the separate export has an image beside it.
image = bpy.data.images.new("checker", 2, 2)
image.pixels = [1, 1, 1, 1, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1, 1]
image.filepath_raw = os.path.join(out, "checker.png")
image.file_format = "PNG"
image.save()
material = bpy.data.materials.new("Checker")
material.use_nodes = True
texture = material.node_tree.nodes.new("ShaderNodeTexImage")
texture.image = image
material.node_tree.links.new(texture.outputs["Color"], material.node_tree.nodes["Principled BSDF"].inputs["Base Color"])

# A rig: an empty with a box below it, values a little off the grid.
rig = link(bpy.data.objects.new("Rig", None))
rig.location = (0.02, 1.497, -0.004)
rig.rotation_euler = deg(0.3, 44.9, 0.0)

box = link(bpy.data.objects.new("Box", box_mesh("BoxMesh", 1.6, 0.4, 1.0)), rig)
box.data.materials.append(material)
box.location = (2.03, 0.0, 0.51)
box.rotation_euler = deg(10.2, -0.4, 89.7)
box.scale = (1.02, 0.98, 1.0)

plate = link(bpy.data.objects.new("Plate", box_mesh("PlateMesh", 1.3, 1.6, 0.0)), rig)
plate.location = (-1.98, 0.01, 0.0)

# One mesh shared by two objects (a linked duplicate).
pillar_mesh = box_mesh("PillarMesh", 0.25, 0.25, 1.52)
for name, x in (("Pillar.A", 3.99), ("Pillar.B", -4.02)):
    pillar = link(bpy.data.objects.new(name, pillar_mesh))
    pillar.location = (x, 0.0, 1.5)

# A fan of flat triangles about the origin: a third of its positions are
# zero, which gltf-transform's sparse step stores as a sparse accessor.
spike_mesh = bpy.data.meshes.new("SpikeMesh")
rim = [(math.cos(a * math.pi / 3) * 0.8, math.sin(a * math.pi / 3) * 0.8, 1.21) for a in range(6)]
spike_mesh.from_pydata([(0.0, 0.0, 0.0)] + rim, [], [(0, 1 + i, 1 + (i + 1) % 6) for i in range(6)])
spike_mesh.update()
spike = link(bpy.data.objects.new("Spike", spike_mesh))
spike.location = (0.0, -3.03, 0.0)

camera = link(bpy.data.objects.new("Camera", bpy.data.cameras.new("Camera")))
camera.location = (7.36, -6.93, 4.96)
camera.rotation_euler = deg(63.6, 0.6, 46.7)

lamp = link(bpy.data.objects.new("Lamp", bpy.data.lights.new("Lamp", "POINT")))
lamp.location = (4.08, 1.01, 5.9)
lamp.rotation_euler = deg(37.3, 3.2, 106.9)

bpy.context.view_layer.update()

common = dict(export_cameras=True, export_lights=True, export_apply=False, export_yup=True, export_extras=False)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, "scene.glb"), export_format="GLB", **common)
os.makedirs(os.path.join(out, "separate"), exist_ok=True)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, "separate", "scene.gltf"), export_format="GLTF_SEPARATE",
                          **common)
bpy.ops.export_scene.gltf(filepath=os.path.join(out, "embedded.gltf"), export_format="GLTF_EMBEDDED", **common)
