# cmake -DSBSIGN= -DSBVERIFY= -DKEY= -DCERT= -DINPUT= -DOUTPUT= -P SignImage.cmake
# Signs INPUT into OUTPUT and verifies OUTPUT against CERT; on any failure no OUTPUT is left.
file(REMOVE ${OUTPUT})
execute_process(COMMAND ${SBSIGN} --key ${KEY} --cert ${CERT} --output ${OUTPUT}.part ${INPUT}
  RESULT_VARIABLE Status OUTPUT_VARIABLE Log ERROR_VARIABLE Log)
if(NOT Status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "sbsign could not sign ${INPUT} with ${KEY} and ${CERT} (an encrypted key must be decrypted first):\n${Log}")
endif()
execute_process(COMMAND ${SBVERIFY} --cert ${CERT} ${OUTPUT}.part
  RESULT_VARIABLE Status OUTPUT_VARIABLE Log ERROR_VARIABLE Log)
if(NOT Status EQUAL 0)
  file(REMOVE ${OUTPUT}.part)
  message(FATAL_ERROR "sbverify does not accept ${OUTPUT} against ${CERT} (is it the key's certificate?):\n${Log}")
endif()
file(RENAME ${OUTPUT}.part ${OUTPUT})
