// What the band recorder and the band player ask of the layers above them,
// filled in by the job (layer_inputs.cpp).
#pragma once

namespace rm {

struct JobContext;

// Every entry of the context's recorder and renderer inputs to its default.
void FillLayerInputs(JobContext& job);
// The current context's recorder or renderer inputs back to the defaults
// (tests that replaced entries).
void ResetRecorderInputs();
void ResetRendererInputs();

}  // namespace rm
