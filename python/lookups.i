// Address and source lookup.
