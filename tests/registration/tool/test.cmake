# The end-to-end registration tests install the built tool and the installer stand-in.
add_dependencies(${target} tova_module_reg dorvell)
