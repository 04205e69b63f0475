"""Writes the image tests' models: an adding graph (c = a + b over float vectors of 3) as add.onnx,
the same bytes cut short as truncated.onnx, and bytes that are no model at all as garbage.onnx;
a nearest-neighbour enlarger (drop the 8-pixel border of a 256 x 256 tile, then repeat every pixel
twice each way) as nearest.onnx, and one that answers 512 x 512 instead as nearest512.onnx."""
import os
import sys

import numpy as np
import onnx
from onnx import TensorProto, helper

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
a = helper.make_tensor_value_info("a", TensorProto.FLOAT, [3])
b = helper.make_tensor_value_info("b", TensorProto.FLOAT, [3])
c = helper.make_tensor_value_info("c", TensorProto.FLOAT, [3])
graph = helper.make_graph([helper.make_node("Add", ["a", "b"], ["c"])], "add", [a, b], [c])
model = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
model.ir_version = 8
onnx.checker.check_model(model)
data = model.SerializeToString()
with open(os.path.join(out, "add.onnx"), "wb") as f:
    f.write(data)
with open(os.path.join(out, "truncated.onnx"), "wb") as f:
    f.write(data[: len(data) // 2])
with open(os.path.join(out, "garbage.onnx"), "wb") as f:
    f.write(b"this is not a model" * 7)


def enlarger(name, start, end, side):
    x = helper.make_tensor_value_info("tile", TensorProto.FLOAT, [1, 3, 256, 256])
    y = helper.make_tensor_value_info("enlarged", TensorProto.FLOAT, [1, 3, side, side])
    consts = [
        helper.make_tensor("starts", TensorProto.INT64, [2], [start, start]),
        helper.make_tensor("ends", TensorProto.INT64, [2], [end, end]),
        helper.make_tensor("axes", TensorProto.INT64, [2], [2, 3]),
        helper.make_tensor("scales", TensorProto.FLOAT, [4], np.array([1, 1, 2, 2], dtype=np.float32).tolist()),
    ]
    nodes = [
        helper.make_node("Slice", ["tile", "starts", "ends", "axes"], ["inner"]),
        helper.make_node("Resize", ["inner", "", "scales"], ["enlarged"], mode="nearest",
                         coordinate_transformation_mode="asymmetric", nearest_mode="floor"),
    ]
    graph = helper.make_graph(nodes, name, [x], [y], initializer=consts)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    with open(os.path.join(out, name + ".onnx"), "wb") as f:
        f.write(m.SerializeToString())


enlarger("nearest", 8, 248, 480)
enlarger("nearest512", 0, 256, 512)
