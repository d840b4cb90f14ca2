# The package of the velmora SDK's Python binding; `velmora.connect` holds
# the proxy classes over the extension module `_connect`.
