"""The part of the onnxruntime API that the Prismind scripts use, run by
OpenCV's dnn module.

Only CPU execution exists here; every session reports the provider
"CPUExecutionProvider".  Input and output names, shapes and element types are
read from the model file with the onnx package, because OpenCV does not
expose them.
"""

import threading

import cv2
import numpy as np
import onnx

__version__ = "1.0.0-cv2"

_PROVIDERS = ["CPUExecutionProvider"]

_ELEMENT_TYPES = {
    onnx.TensorProto.FLOAT: "tensor(float)",
    onnx.TensorProto.DOUBLE: "tensor(double)",
    onnx.TensorProto.INT64: "tensor(int64)",
    onnx.TensorProto.INT32: "tensor(int32)",
    onnx.TensorProto.UINT8: "tensor(uint8)",
}


def get_available_providers():
    return list(_PROVIDERS)


def get_device():
    return "CPU"


class SessionOptions:
    def __init__(self):
        self.intra_op_num_threads = 0
        self.inter_op_num_threads = 0
        self.log_severity_level = 2


class NodeArg:
    def __init__(self, name, shape, type_):
        self.name = name
        self.shape = shape
        self.type = type_

    def __repr__(self):
        return f"NodeArg(name={self.name!r}, type={self.type!r}, shape={self.shape!r})"


def _node_args(values, skip=()):
    args = []
    for v in values:
        if v.name in skip:
            continue
        t = v.type.tensor_type
        shape = [d.dim_value if d.HasField("dim_value") else (d.dim_param or None) for d in t.shape.dim]
        args.append(NodeArg(v.name, shape, _ELEMENT_TYPES.get(t.elem_type, "tensor(unknown)")))
    return args


class InferenceSession:
    def __init__(self, path_or_bytes, sess_options=None, providers=None, provider_options=None, **kwargs):
        if isinstance(path_or_bytes, (bytes, bytearray)):
            model = onnx.load_model_from_string(bytes(path_or_bytes))
            self._net = cv2.dnn.readNetFromONNX(np.frombuffer(bytes(path_or_bytes), np.uint8))
        else:
            path = str(path_or_bytes)
            model = onnx.load(path)
            self._net = cv2.dnn.readNetFromONNX(path)
        initializers = {i.name for i in model.graph.initializer}
        self._inputs = _node_args(model.graph.input, skip=initializers)
        self._outputs = _node_args(model.graph.output)
        self._lock = threading.Lock()

    def get_inputs(self):
        return list(self._inputs)

    def get_outputs(self):
        return list(self._outputs)

    def get_providers(self):
        return list(_PROVIDERS)

    def run(self, output_names, input_feed, run_options=None):
        names = [o.name for o in self._outputs] if not output_names else list(output_names)
        known = {o.name for o in self._outputs}
        for name in names:
            if name not in known:
                raise ValueError(f"unknown output name: {name}")
        expected = {i.name for i in self._inputs}
        if set(input_feed) != expected:
            raise ValueError(f"inputs {sorted(input_feed)} given, the model takes {sorted(expected)}")
        with self._lock:
            for name, value in input_feed.items():
                self._net.setInput(np.ascontiguousarray(value, dtype=np.float32), name)
            results = self._net.forward(names)
        return [np.array(r) for r in results]
