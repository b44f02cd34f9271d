add_test(NAME lab_peer COMMAND python3 -m unittest discover -s ${PROJECT_SOURCE_DIR}/tools/lab/peer -v)
