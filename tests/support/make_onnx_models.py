"""Writes the image tests' models: an adding graph (c = a + b over float vectors of 3) as add.onnx,
the same bytes cut short as truncated.onnx, and bytes that are no model at all as garbage.onnx;
a nearest-neighbour enlarger (drop the 8-pixel border of a 256 x 256 tile, then repeat every pixel
twice each way) as nearest.onnx, one that answers 512 x 512 instead as nearest512.onnx, and
one whose answer is NaN in its red plane, +infinity in green and -infinity in blue as nonfinite.onnx;
a segmentation pair that finds red: sam-encoder.onnx passes the normalised frame on as its
embedding, and each sam-decoder-NAME.onnx answers three masks sampled from the red plane at every
fourth pixel (mask 0 inverted, mask 1 as found, mask 2 everything) with fixed scores."""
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


def nonfinite():
    x = helper.make_tensor_value_info("tile", TensorProto.FLOAT, [1, 3, 256, 256])
    y = helper.make_tensor_value_info("enlarged", TensorProto.FLOAT, [1, 3, 480, 480])
    planes = np.empty((1, 3, 480, 480), dtype=np.float32)
    planes[0, 0], planes[0, 1], planes[0, 2] = np.nan, np.inf, -np.inf
    consts = [
        helper.make_tensor("zero", TensorProto.FLOAT, [1], [0.0]),
        helper.make_tensor("planes", TensorProto.FLOAT, planes.shape, planes.tobytes(), raw=True),
        helper.make_tensor("starts", TensorProto.INT64, [2], [8, 8]),
        helper.make_tensor("ends", TensorProto.INT64, [2], [248, 248]),
        helper.make_tensor("axes", TensorProto.INT64, [2], [2, 3]),
        helper.make_tensor("scales", TensorProto.FLOAT, [4], [1.0, 1.0, 2.0, 2.0]),
    ]
    # The tile still flows into the answer (times zero is NaN-free for finite input), so the
    # runtime cannot fold the graph into a constant that ignores its input.
    nodes = [
        helper.make_node("Slice", ["tile", "starts", "ends", "axes"], ["inner"]),
        helper.make_node("Resize", ["inner", "", "scales"], ["big"], mode="nearest"),
        helper.make_node("Mul", ["big", "zero"], ["nothing"]),
        helper.make_node("Add", ["planes", "nothing"], ["enlarged"]),
    ]
    graph = helper.make_graph(nodes, "nonfinite", [x], [y], initializer=consts)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    with open(os.path.join(out, "nonfinite.onnx"), "wb") as f:
        f.write(m.SerializeToString())


nonfinite()


def sam_encoder():
    x = helper.make_tensor_value_info("pixel_values", TensorProto.FLOAT, [1, 3, 1024, 1024])
    y = helper.make_tensor_value_info("image_embeddings", TensorProto.FLOAT, [1, 3, 1024, 1024])
    graph = helper.make_graph([helper.make_node("Identity", ["pixel_values"], ["image_embeddings"])], "enc", [x], [y])
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    with open(os.path.join(out, "sam-encoder.onnx"), "wb") as f:
        f.write(m.SerializeToString())


def sam_decoder(name, scores, score_name="iou_scores"):
    emb = helper.make_tensor_value_info("image_embeddings", TensorProto.FLOAT, [1, 3, 1024, 1024])
    pts = helper.make_tensor_value_info("input_points", TensorProto.FLOAT, [1, 1, None, 2])
    lab = helper.make_tensor_value_info("input_labels", TensorProto.INT64, [1, 1, None])
    iou = helper.make_tensor_value_info(score_name, TensorProto.FLOAT, [1, 1, 3])
    masks = helper.make_tensor_value_info("pred_masks", TensorProto.FLOAT, [1, 1, 3, 256, 256])
    consts = [
        helper.make_tensor("starts", TensorProto.INT64, [3], [0, 2, 2]),
        helper.make_tensor("ends", TensorProto.INT64, [3], [1, 1024, 1024]),
        helper.make_tensor("axes", TensorProto.INT64, [3], [1, 2, 3]),
        helper.make_tensor("steps", TensorProto.INT64, [3], [1, 4, 4]),
        helper.make_tensor("scores", TensorProto.FLOAT, [1, 1, 3], scores),
        helper.make_tensor("everything", TensorProto.FLOAT, [1, 1, 256, 256], [1.0] * 65536),
        helper.make_tensor("shape", TensorProto.INT64, [5], [1, 1, 3, 256, 256]),
    ]
    nodes = [
        helper.make_node("Slice", ["image_embeddings", "starts", "ends", "axes", "steps"], ["red"]),
        helper.make_node("Neg", ["red"], ["not_red"]),
        helper.make_node("Concat", ["not_red", "red", "everything"], ["three"], axis=1),
        helper.make_node("Reshape", ["three", "shape"], ["pred_masks"]),
        # The prompt is read, so that a model taking these inputs is what the pipeline feeds.
        helper.make_node("ReduceSum", ["input_points"], ["point_sum"], keepdims=0),
        helper.make_node("Cast", ["input_labels"], ["label_float"], to=TensorProto.FLOAT),
        helper.make_node("ReduceSum", ["label_float"], ["label_sum"], keepdims=0),
        helper.make_node("Add", ["point_sum", "label_sum"], ["prompt"]),
        helper.make_node("Mul", ["prompt", "zero"], ["nothing"]),
        helper.make_node("Add", ["scores", "nothing"], [score_name]),
    ]
    consts.append(helper.make_tensor("zero", TensorProto.FLOAT, [], [0.0]))
    graph = helper.make_graph(nodes, name, [emb, pts, lab], [iou, masks], initializer=consts)
    m = helper.make_model(graph, opset_imports=[helper.make_opsetid("", 13)])
    m.ir_version = 8
    onnx.checker.check_model(m)
    with open(os.path.join(out, "sam-decoder-" + name + ".onnx"), "wb") as f:
        f.write(m.SerializeToString())


sam_encoder()
sam_decoder("first", [0.9, 0.9, 0.5])
sam_decoder("second", [0.1, 0.5, 0.5])
sam_decoder("third", [0.1, 0.5, 0.7])
sam_decoder("nan", [0.1, float("nan"), 0.7])
sam_decoder("unnamed", [0.1, 0.5, 0.7], score_name="scores_out")
