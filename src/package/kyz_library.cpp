// The shared library holds no code of its own: it is the product's static libraries, linked
// behind the exported names. This unit only gives the target its language.
