"""Writes the image tests' models: an adding graph (c = a + b over float vectors of 3) as add.onnx,
the same bytes cut short as truncated.onnx, and bytes that are no model at all as garbage.onnx."""
import os
import sys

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
